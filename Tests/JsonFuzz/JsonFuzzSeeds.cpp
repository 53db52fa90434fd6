// Seeds of the JSON fuzzer: documents that reach each part of the reader, as UTF-8 (mode byte 0),
// with numbers kept as text (2) and as UTF-16 (1).
#include "FuzzSeedWriter.h"

#include <string>

namespace
{
	const char* const JsonSeedDocuments[] = {
		R"({"a":1,"b":[true,false,null],"c":{"d":"e\n\u00e9\ud83d\ude00"},"f":-0.5e-3,"g":""})",
		R"([1, 2.5, -3, 1e308, 4.9e-324, 123456789012345678901234567890, 0.1])",
		R"("just text with \"quotes\" and \\ and \/ and \b\f\r\t")",
		R"({"a":{"a":{"a":[[[[{"x":[]}]]]]}},"a":2,"A":3})",
		"  \r\n\t 42 \n",
		R"(18446744073709551615)",
		R"([-9007199254740993, 9007199254740993, 1.7976931348623157e308])",
		R"({"n":0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001})",
	};

	std::string JsonSeedUtf16(const std::string& Ascii)
	{
		std::string Bytes(1, '\x01');
		for (const char Char : Ascii)
		{
			Bytes.push_back(Char);
			Bytes.push_back('\0');
		}
		return Bytes;
	}
}

void WriteFuzzSeeds()
{
	int Index = 0;
	for (const char* Document : JsonSeedDocuments)
	{
		const std::string Name = std::to_string(Index++);
		WriteFuzzSeed("FuzzJson", Name + "-utf8", std::string(1, '\0') + Document);
		WriteFuzzSeed("FuzzJson", Name + "-text-numbers", std::string(1, '\x02') + Document);
		WriteFuzzSeed("FuzzJson", Name + "-utf16", JsonSeedUtf16(Document));
	}
}
