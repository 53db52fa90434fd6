/*
 * Turns the raw target of a request into decoded path segments and query pairs, and joins segments
 * back into a path. The target is first cut at "#" and "?", then split at "/" or "&", and only
 * then is each piece percent-decoded. That order matters: an escaped separator such as "%2F" stays
 * inside its segment instead of splitting it. One broken escape stops the walk and fails the whole
 * parse.
 */
#include "Routing/HttpRequestTarget.h"

#include <string>

namespace UE::HttpServer::Private
{
	namespace
	{
		int32 HexValue(char Char)
		{
			if (Char >= '0' && Char <= '9') { return Char - '0'; }
			if (Char >= 'a' && Char <= 'f') { return Char - 'a' + 10; }
			if (Char >= 'A' && Char <= 'F') { return Char - 'A' + 10; }
			return -1;
		}

		/** Percent-decodes to UTF-8 text; "+" is a space only in the query. */
		bool Decode(std::string_view Encoded, bool bPlusIsSpace, FString& OutText)
		{
			std::string Bytes;
			Bytes.reserve(Encoded.size());
			for (size_t Index = 0; Index < Encoded.size(); ++Index)
			{
				const char Char = Encoded[Index];
				if (Char == '%')
				{
					// Both hex digits must lie inside the text: "%4" at the end fails here, before
					// the reads below.
					if (Index + 2 >= Encoded.size()) { return false; }
					const int32 High = HexValue(Encoded[Index + 1]);
					const int32 Low = HexValue(Encoded[Index + 2]);
					if (High < 0 || Low < 0) { return false; }
					// "%2F" gives 2 * 16 + 15 = 47, the byte for "/".
					Bytes.push_back((char)(High * 16 + Low));
					Index += 2;
				}
				else if (Char == '+' && bPlusIsSpace) { Bytes.push_back(' '); }
				else { Bytes.push_back(Char); }
			}
			OutText = FString(Bytes);
			return true;
		}

		template <typename FunctionType>
		void ForEachPiece(std::string_view Text, char Separator, FunctionType&& Function)
		{
			size_t Start = 0;
			// "<=" lets an empty text, or one ending in a separator, yield a last empty piece;
			// callers skip those.
			while (Start <= Text.size())
			{
				const size_t End = Text.find(Separator, Start);
				const std::string_view Piece = Text.substr(Start, End == std::string_view::npos ? std::string_view::npos : End - Start);
				if (!Function(Piece)) { return; }
				if (End == std::string_view::npos) { return; }
				Start = End + 1;
			}
		}
	}

	bool ParseRequestTarget(std::string_view Target, TArray<FString>& OutSegments, TMap<FString, FString>& OutQuery)
	{
		OutSegments.Reset();
		OutQuery.Reset();
		if (Target.empty() || Target.front() != '/') { return false; }

		// A fragment is never meant for the server.
		Target = Target.substr(0, Target.find('#'));
		// Searched after the fragment is cut, so a "?" behind "#" starts no query.
		const size_t QueryStart = Target.find('?');
		const std::string_view PathPart = Target.substr(0, QueryStart);
		const std::string_view QueryPart = QueryStart == std::string_view::npos ? std::string_view() : Target.substr(QueryStart + 1);

		bool bValid = true;
		ForEachPiece(PathPart, '/', [&](std::string_view Piece)
		{
			if (Piece.empty()) { return true; }
			FString Segment;
			bValid = Decode(Piece, false, Segment);
			if (bValid) { OutSegments.Add(MoveTemp(Segment)); }
			return bValid;
		});
		if (!bValid) { return false; }

		ForEachPiece(QueryPart, '&', [&](std::string_view Piece)
		{
			if (Piece.empty()) { return true; }
			const size_t Equals = Piece.find('=');
			FString Key;
			FString Value;
			// Without "=" the whole piece is the key and the value stays empty; "a=b=c" gives "a"
			// and "b=c".
			bValid = Decode(Piece.substr(0, Equals), true, Key)
				&& (Equals == std::string_view::npos || Decode(Piece.substr(Equals + 1), true, Value));
			// A repeated key keeps its last value.
			if (bValid && !Key.IsEmpty()) { OutQuery.Add(MoveTemp(Key), MoveTemp(Value)); }
			return bValid;
		});
		return bValid;
	}

	FString JoinPathSegments(const TArray<FString>& Segments)
	{
		return TEXT("/") + FString::Join(Segments, TEXT("/"));
	}
}
