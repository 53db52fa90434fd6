// Seeds of the ini fuzzer: files with sections, array lines of every kind, quoted values, comments,
// a byte-order mark, CR LF ends and NUL bytes.
#include "FuzzSeedWriter.h"

#include <string>

void WriteFuzzSeeds()
{
	using namespace std::string_literals;
	WriteFuzzSeed("FuzzConfigIni", "plain", "[/Script/Engine.Settings]\nKey=Value\nNumber=3\nEmpty=\n\n[Other]\n; comment\nA = spaced \n");
	WriteFuzzSeed("FuzzConfigIni", "arrays", "[S]\n!Paths=ClearArray\n+Paths=/a\n+Paths=/b\n.Paths=/a\n-Paths=/b\n+Tags=(TagName=\"A.B\",DevComment=\"x\")\n");
	WriteFuzzSeed("FuzzConfigIni", "quoted", "[S]\nText=\"quoted \\\"inner\\\" text\"\nPath=C:\\\\folder\\\\file\n");
	WriteFuzzSeed("FuzzConfigIni", "bom-crlf", "\xEF\xBB\xBF[S]\r\nA=1\r\nB=\xC3\xA9\xE2\x82\xAC\r\n[T]\r\nC=2");
	WriteFuzzSeed("FuzzConfigIni", "nul", "[S]\nA=1\0B=2\n[\0]\nC=\0\n"s);
	WriteFuzzSeed("FuzzConfigIni", "repeated", "[S]\nA=1\n[S]\nA=2\nA=3\n[s]\na=4\n");
}
