/*
 * Turns JSON values from the service into text and builds the small pieces that requests are made
 * of: paths, bodies and options. The keyed overloads look a field up and pass it to the value
 * overloads, so the type rules sit in one place and a null object reads as empty. StudioText tries
 * the digits of a number first and falls back to the double, while PlainText passes on whatever
 * text the value gives. GraphPath depends on Segment to keep each id within its own part of the
 * path.
 */
#include "TeskuApiJson.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "PlatformHttp.h"

namespace
{
	/** Digits with an optional minus: a number text that may exceed a double's exact range. */
	bool IsWholeNumberText(const FString& Text)
	{
		const int32 Start = Text.StartsWith(TEXT("-")) ? 1 : 0;
		if (Text.Len() <= Start) { return false; }
		for (int32 Index = Start; Index < Text.Len(); ++Index)
		{
			if (!FChar::IsDigit(Text[Index])) { return false; }
		}
		return true;
	}

	/** The whole-number text when it fits an int64. */
	bool ParseInt64(const FString& Text, int64& OutValue)
	{
		// Expects text that IsWholeNumberText has accepted, since the digits are not checked again
		// here.
		const bool bNegative = Text.StartsWith(TEXT("-"));
		uint64 Magnitude = 0;
		for (int32 Index = bNegative ? 1 : 0; Index < Text.Len(); ++Index)
		{
			const uint64 Digit = (uint64)(Text[Index] - u'0');
			// Tested before the multiplication, because an unsigned overflow would wrap silently
			// and leave a small, wrong number.
			if (Magnitude > (MAX_uint64 - Digit) / 10) { return false; }
			Magnitude = Magnitude * 10 + Digit;
		}
		// The negative side reaches one further: 9223372036854775808 fits only with a minus sign.
		// Negating in unsigned arithmetic below keeps that case defined.
		const uint64 Limit = bNegative ? (uint64)MAX_int64 + 1 : (uint64)MAX_int64;
		if (Magnitude > Limit) { return false; }
		OutValue = bNegative ? (int64)(0 - Magnitude) : (int64)Magnitude;
		return true;
	}

	/** Fraction dropped toward zero; out-of-range values are held at the int64 limits. */
	int64 TruncateToInt64(double Value)
	{
		if (std::isnan(Value)) { return 0; }
		// As a double this literal rounds up to 2^63, one past MAX_int64, so equality must be
		// caught too before the cast.
		if (Value >= 9223372036854775807.0) { return MAX_int64; }
		if (Value <= -9223372036854775808.0) { return MIN_int64; }
		return (int64)std::trunc(Value);
	}
}

namespace UE::Tesku::Api
{
	FString StudioText(const TSharedPtr<FJsonValue>& Value)
	{
		if (!Value.IsValid()) { return FString(); }
		FString Text;
		if (Value->Type == EJson::String)
		{
			Value->TryGetString(Text);
			return Text;
		}
		if (Value->Type != EJson::Number) { return FString(); }
		int64 Whole = 0;
		// Going through the integer keeps every digit of a long id, such as 9007199254740993,
		// which a double cannot hold, and normalises "007" to "7". Text such as "1.5" fails the
		// test and is truncated below to "1".
		if (Value->TryGetString(Text) && IsWholeNumberText(Text) && ParseInt64(Text, Whole))
		{
			return FString::Printf(TEXT("%lld"), Whole);
		}
		double Number = 0.0;
		Value->TryGetNumber(Number);
		return FString::Printf(TEXT("%lld"), TruncateToInt64(Number));
	}

	FString StudioText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return Object.IsValid() ? StudioText(Object->TryGetField(Key)) : FString();
	}

	FString PlainText(const TSharedPtr<FJsonValue>& Value)
	{
		FString Text;
		if (Value.IsValid() && (Value->Type == EJson::String || Value->Type == EJson::Number || Value->Type == EJson::Boolean))
		{
			Value->TryGetString(Text);
		}
		return Text;
	}

	FString PlainText(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		return Object.IsValid() ? PlainText(Object->TryGetField(Key)) : FString();
	}

	TArray<TSharedPtr<FJsonValue>> StringValues(const TArray<FString>& Strings)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		Values.Reserve(Strings.Num());
		for (const FString& Text : Strings) { Values.Add(MakeShared<FJsonValueString>(Text)); }
		return Values;
	}

	FString Segment(const FString& Id)
	{
		// A segment of dots alone would be folded by the HTTP client into the path around it
		// ("/collections/.." names the root), so its dots are escaped too.
		const FString Encoded = FPlatformHttp::UrlEncode(Id);
		if (Encoded == TEXT(".") || Encoded == TEXT("..")) { return Encoded.Replace(TEXT("."), TEXT("%2E")); }
		return Encoded;
	}

	FTeskuRequestOptions RequestOptions(bool bRetry, const std::atomic<bool>* CancelFlag)
	{
		FTeskuRequestOptions Out;
		Out.bRetry = bRetry;
		Out.TimeoutSeconds = 120.0f;
		Out.Cancel = CancelFlag;
		return Out;
	}

	FString GraphPath(const FTeskuGraphRef& Graph)
	{
		return FString::Printf(TEXT("/mcp/projects/%s/graphs/%s"), *Segment(Graph.ProjectId), *Segment(Graph.GraphId));
	}

	TSharedRef<FJsonObject> LinkBody(const FString& SourceId, const FString& TargetId, const FString& SourceSocket, const FString& TargetSocket)
	{
		TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
		Body->SetStringField(TEXT("source_id"), SourceId);
		Body->SetStringField(TEXT("target_id"), TargetId);
		// An empty socket id leaves its key out of the body instead of sending an empty string.
		if (!SourceSocket.IsEmpty()) { Body->SetStringField(TEXT("source_socket_id"), SourceSocket); }
		if (!TargetSocket.IsEmpty()) { Body->SetStringField(TEXT("target_socket_id"), TargetSocket); }
		return Body;
	}
}
