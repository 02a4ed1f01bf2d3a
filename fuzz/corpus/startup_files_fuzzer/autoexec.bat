@ECHO OFF
PROMPT $P$G
set cgipath=C:\OLD\GSS
PATH C:\DOS;C:\LQ50
SET CgiPath=D:\X
