/*
 * Gives requests their lookups, answers their builders, and both the text helpers they need. A
 * test makes an answer with one of the static functions and then chains calls that change that
 * same object and return it. These calls only record what is wanted; the server acts on it when it
 * writes the answer.
 */
#include "FakeHttpTypes.h"

#include <cctype>
#include <cstdio>

bool FakeText::EqualsIgnoreCase(std::string_view A, std::string_view B)
{
	if (A.size() != B.size()) { return false; }
	for (size_t Index = 0; Index < A.size(); ++Index)
	{
		// tolower is defined only for EOF and unsigned char values, so a negative char has to be
		// cast first.
		if (std::tolower((unsigned char)A[Index]) != std::tolower((unsigned char)B[Index])) { return false; }
	}
	return true;
}

std::string FakeText::JsonEscape(std::string_view Text)
{
	std::string Out;
	for (const char Char : Text)
	{
		switch (Char)
		{
		case '"': Out += "\\\""; break;
		case '\\': Out += "\\\\"; break;
		case '\n': Out += "\\n"; break;
		case '\r': Out += "\\r"; break;
		case '\t': Out += "\\t"; break;
		default:
			if ((unsigned char)Char < 0x20)
			{
				char Escape[8];
				std::snprintf(Escape, sizeof(Escape), "\\u%04x", (unsigned)(unsigned char)Char);
				Out += Escape;
			}
			else
			{
				Out += Char;
			}
		}
	}
	return Out;
}

std::string FakeText::UrlDecode(std::string_view Text)
{
	auto Hex = [](char Char) -> int
	{
		if (Char >= '0' && Char <= '9') { return Char - '0'; }
		if (Char >= 'a' && Char <= 'f') { return Char - 'a' + 10; }
		if (Char >= 'A' && Char <= 'F') { return Char - 'A' + 10; }
		return -1;
	};
	std::string Out;
	for (size_t Index = 0; Index < Text.size(); ++Index)
	{
		if (Text[Index] == '+') { Out += ' '; continue; }
		// An escape needs two hex digits within the text: "%2F" gives 2 * 16 + 15 = 47, a slash. A
		// malformed or cut-off one, such as "%G1" or a final "%4", is copied as it stands.
		if (Text[Index] == '%' && Index + 2 < Text.size() && Hex(Text[Index + 1]) >= 0 && Hex(Text[Index + 2]) >= 0)
		{
			Out += (char)(Hex(Text[Index + 1]) * 16 + Hex(Text[Index + 2]));
			Index += 2;
			continue;
		}
		Out += Text[Index];
	}
	return Out;
}

std::string FFakeRequest::Header(std::string_view Name) const
{
	for (const auto& [HeaderName, Value] : Headers)
	{
		if (FakeText::EqualsIgnoreCase(HeaderName, Name)) { return Value; }
	}
	return std::string();
}

bool FFakeRequest::HasHeader(std::string_view Name) const
{
	for (const auto& Entry : Headers)
	{
		if (FakeText::EqualsIgnoreCase(Entry.first, Name)) { return true; }
	}
	return false;
}

std::string FFakeRequest::QueryParam(std::string_view Name) const
{
	size_t Start = 0;
	// With <=, an empty query still gets one pass over an empty pair; End + 1 then lies past the
	// size and ends the loop.
	while (Start <= Query.size())
	{
		size_t End = Query.find('&', Start);
		if (End == std::string::npos) { End = Query.size(); }
		const std::string_view Pair(Query.data() + Start, End - Start);
		const size_t Equals = Pair.find('=');
		const std::string Key = FakeText::UrlDecode(Pair.substr(0, Equals));
		// The first match wins, so "a=1&a=2" gives "1" for a. A name without "=" gives an empty
		// value, which looks the same as an absent one; the key is decoded before it is compared.
		if (Key == Name) { return Equals == std::string_view::npos ? std::string() : FakeText::UrlDecode(Pair.substr(Equals + 1)); }
		Start = End + 1;
	}
	return std::string();
}

FFakeResponse FFakeResponse::Json(int Status, std::string Body)
{
	FFakeResponse Response;
	Response.Status = Status;
	Response.Body = std::move(Body);
	Response.Headers.emplace_back("Content-Type", "application/json");
	return Response;
}

FFakeResponse FFakeResponse::Text(int Status, std::string Body, std::string ContentType)
{
	FFakeResponse Response;
	Response.Status = Status;
	Response.Body = std::move(Body);
	Response.Headers.emplace_back("Content-Type", std::move(ContentType));
	return Response;
}

FFakeResponse FFakeResponse::Bytes(std::string Body, std::string ContentType)
{
	return Text(200, std::move(Body), std::move(ContentType));
}

FFakeResponse FFakeResponse::SharedBytes(std::shared_ptr<const std::string> Body, std::string ContentType)
{
	FFakeResponse Response = Text(200, std::string(), std::move(ContentType));
	// Body stays empty, as Payload prefers the shared one. Copying the response then copies a
	// pointer and not the bytes.
	Response.SharedBody = std::move(Body);
	return Response;
}

FFakeResponse FFakeResponse::Error(int Status, std::string_view Code, std::string_view Message)
{
	// Both texts are escaped so that a quote or backslash in them can't break the JSON.
	return Json(Status, "{\"error\":{\"code\":\"" + FakeText::JsonEscape(Code) + "\",\"message\":\"" + FakeText::JsonEscape(Message) + "\"}}");
}

FFakeResponse FFakeResponse::Stalled()
{
	FFakeResponse Response;
	Response.bStall = true;
	return Response;
}

FFakeResponse FFakeResponse::Dropped()
{
	FFakeResponse Response;
	Response.bDropConnection = true;
	return Response;
}

FFakeResponse& FFakeResponse::WithHeader(std::string Name, std::string Value)
{
	// Replacing a header of the same name lets a test override the Content-Type a builder set,
	// without sending it twice.
	for (auto& Entry : Headers)
	{
		if (FakeText::EqualsIgnoreCase(Entry.first, Name))
		{
			Entry.second = std::move(Value);
			return *this;
		}
	}
	Headers.emplace_back(std::move(Name), std::move(Value));
	return *this;
}

FFakeResponse& FFakeResponse::WithDelay(double Seconds)
{
	DelaySeconds = Seconds;
	return *this;
}

FFakeResponse& FFakeResponse::InChunks(size_t Bytes, double DelaySecondsEach)
{
	ChunkBytes = Bytes;
	ChunkDelaySeconds = DelaySecondsEach;
	return *this;
}

FFakeResponse& FFakeResponse::ClosingAfter(size_t BodyBytes)
{
	// Zero counts as set here, unlike in ChunkBytes: the head goes out and no body follows.
	CloseAfterBodyBytes = BodyBytes;
	return *this;
}

FFakeResponse& FFakeResponse::WithoutContentLength()
{
	bNoContentLength = true;
	return *this;
}

FFakeResponse& FFakeResponse::ThenClosingQuietly()
{
	bCloseQuietly = true;
	return *this;
}
