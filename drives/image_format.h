// The container formats a disk image file may have, told from the file's own header or footer
// (never its name): raw, VHD (fixed or dynamic), qcow2, VMDK (one file) and VDI. A raw image
// and a fixed VHD hold the disk's bytes as they are, from the file's start, and are reached
// directly; the others only through qemu-utils (see qemu_image.h).
#pragma once

#include <cstdint>
#include <string>

namespace razadaruz {

enum class ImageFormat { raw, vhd_fixed, vhd_dynamic, qcow2, vmdk, vdi };

// The format for people: "raw", "VHD fixed", "VHD dynamic", "qcow2", "VMDK", "VDI".
const char* image_format_name(ImageFormat format);

// The name qemu-img gives the format after -f: "raw", "vpc", "qcow2", "vmdk", "vdi".
const char* qemu_format_name(ImageFormat format);

// Whether the disk inside an image of `format` is reached only through qemu-utils.
bool needs_qemu(ImageFormat format);

// Tells the format of the regular file open as `fd` from its first and last bytes. Gives false,
// saying what was found in `error`, for a container the drives do not take: a differencing
// VHD, a VMDK whose data lies in other files, an encrypted image, a dynamic VHD cut short, and
// formats qemu-img cannot write or that are no disk of a DOS machine's. A file that is none
// of these containers is raw: what it holds is then for the disk probe to judge.
bool tell_image_format(int fd, ImageFormat* format, std::string* error);

}  // namespace razadaruz
