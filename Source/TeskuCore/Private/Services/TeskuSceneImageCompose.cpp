// How a scene image request's prompt is put together: clean labels, "@label" mentions, a sentence
// for every reference the prompt leaves out, asset tokens, and the ids in the order the prompt
// names them; and the pixel size of a picture from its header.
#include "Services/TeskuSceneImages.h"

#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "TeskuSceneImageJournal.h"

namespace
{
	// An empty or unknown role gives an empty phrase, which Compose turns into a plain "Use
	// @label."
	const TCHAR* RolePhrase(const FString& Role)
	{
		if (Role == TEXT("layout")) { return TEXT("as the guide for layout and composition"); }
		if (Role == TEXT("appearance")) { return TEXT("as the guide for materials, colour and lighting"); }
		if (Role == TEXT("subject")) { return TEXT("as the subject to keep"); }
		if (Role == TEXT("style")) { return TEXT("as the style guide"); }
		return TEXT("");
	}

	// Most significant byte first: 01 02 gives 258. There is no range test here, so callers check
	// the array's size before they read.
	uint32 HeaderBigEndian(const TArray<uint8>& Bytes, int32 At, int32 Count)
	{
		uint32 Value = 0;
		for (int32 Index = 0; Index < Count; ++Index) { Value = (Value << 8) | Bytes[At + Index]; }
		return Value;
	}

	// Least significant byte first, hence the walk from the last byte down: 01 02 gives 513.
	uint32 HeaderLittleEndian(const TArray<uint8>& Bytes, int32 At, int32 Count)
	{
		uint32 Value = 0;
		for (int32 Index = Count - 1; Index >= 0; --Index) { Value = (Value << 8) | Bytes[At + Index]; }
		return Value;
	}

	bool HasHeaderTag(const TArray<uint8>& Bytes, int32 At, const char* Tag)
	{
		for (int32 Index = 0; Tag[Index] != 0; ++Index)
		{
			// The cast matters for tag bytes above 0x7F, such as PNG's 0x89, because char can be
			// signed.
			if (Bytes[At + Index] != (uint8)Tag[Index]) { return false; }
		}
		return true;
	}

	// Walks the segments up to the first frame header, the one that carries the size. Without one
	// it returns false and leaves the outputs as they were.
	bool JpegSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight)
	{
		// Starts behind the two start bytes, which ImageSize has already matched.
		int32 Offset = 2;
		// The furthest byte read below is Offset + 8, so this bound keeps each read inside the
		// array.
		while (Offset + 9 < Bytes.Num())
		{
			if (Bytes[Offset] != 0xFF)
			{
				++Offset;
				continue;
			}
			const uint8 Marker = Bytes[Offset + 1];
			// A marker may be preceded by extra 0xFF fill bytes; they are passed one at a time.
			if (Marker == 0xFF)
			{
				++Offset;
				continue;
			}
			// These markers stand alone, without a length field, so only their own two bytes are
			// skipped.
			if (Marker == 0x01 || (Marker >= 0xD0 && Marker <= 0xD8))
			{
				Offset += 2;
				continue;
			}
			// The length counts its own two bytes but not the marker's. A segment at offset 2 with
			// length 16 puts the next marker at 2 + 2 + 16 = 20. Even a length of 0 moves on by 2,
			// so the loop ends.
			const int32 Length = (int32)HeaderBigEndian(Bytes, Offset + 2, 2);
			// C4, C8 and CC lie in the same range but are not frame headers, so they must be
			// skipped like other segments.
			const bool bFrame = Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC;
			if (bFrame)
			{
				// The marker, the length and one precision byte take 5 bytes; then comes the
				// height, before the width.
				OutHeight = (int32)HeaderBigEndian(Bytes, Offset + 5, 2);
				OutWidth = (int32)HeaderBigEndian(Bytes, Offset + 7, 2);
				return OutWidth > 0 && OutHeight > 0;
			}
			Offset += 2 + Length;
		}
		return false;
	}
}

// Labels and mentions follow the retexture prompt's rules, so one label reads the same in both.
FString FTeskuSceneImages::CleanReferenceLabel(const FString& Label)
{
	return FTeskuTextureApi::CleanReferenceLabel(Label);
}

bool FTeskuSceneImages::MentionsReference(const FString& Prompt, const FString& Label)
{
	return FTeskuTextureApi::MentionsReference(Prompt, Label);
}

FString FTeskuSceneImages::SubstituteReference(const FString& Prompt, const FString& Label, const FString& AssetId)
{
	return FTeskuTextureApi::SubstituteReference(Prompt, Label, AssetId);
}

// Collects the ids of "@[label](asset:id)" tokens in order of first appearance, once each, and
// only those in AssetIds. With ids 1 and 2, the prompt "@[b](asset:2) by @[a](asset:1),
// @[b](asset:2)" gives 2, 1.
TArray<FString> FTeskuSceneImages::NamedInPromptOrder(const FString& Prompt, const TArray<FString>& AssetIds)
{
	TArray<FString> Named;
	const FString Link = TEXT("](asset:");
	int32 From = 0;
	for (;;)
	{
		const int32 Open = Prompt.Find(TEXT("@["), ESearchCase::CaseSensitive, ESearchDir::FromStart, From);
		if (Open == INDEX_NONE)
		{
			return Named;
		}
		const int32 LabelStart = Open + 2;
		// Moved past "@[" before any test, so each continue below makes progress and a broken
		// token cannot stall the loop.
		From = LabelStart;
		const int32 Close = Prompt.Find(TEXT("]"), ESearchCase::CaseSensitive, ESearchDir::FromStart, LabelStart);
		if (Close == INDEX_NONE || !Prompt.Mid(Close, Link.Len()).Equals(Link, ESearchCase::CaseSensitive))
		{
			continue;
		}
		const int32 IdStart = Close + Link.Len();
		int32 End = IdStart;
		// Whitespace or the end of the text before the closing bracket makes the token invalid, as
		// does an empty id.
		while (End < Prompt.Len() && Prompt[End] != TEXT(')') && !FChar::IsWhitespace(Prompt[End])) { ++End; }
		if (End >= Prompt.Len() || Prompt[End] != TEXT(')') || End == IdStart)
		{
			continue;
		}
		const FString Id = Prompt.Mid(IdStart, End - IdStart);
		if (AssetIds.Contains(Id) && !Named.Contains(Id))
		{
			Named.Add(Id);
		}
		From = End + 1;
	}
}

TValueOrError<FString, FTeskuError> FTeskuSceneImages::Compose(const FString& Prompt, const TArray<TSharedPtr<FJsonObject>>& References,
	const TMap<FString, FString>& AssetIds)
{
	// References the prompt does not mention get a sentence in front of it. For "night street" and
	// an unmentioned label "car" with role "subject", the text becomes "Use @car as the subject to
	// keep. night street".
	TArray<FString> Sentences;
	for (const TSharedPtr<FJsonObject>& Reference : References)
	{
		const FString Label = UE::Tesku::SceneImages::Str(Reference, TEXT("label"));
		if (MentionsReference(Prompt, Label))
		{
			continue;
		}
		const FString Phrase = RolePhrase(UE::Tesku::SceneImages::Str(Reference, TEXT("role")));
		Sentences.Add(Phrase.IsEmpty() ? FString::Printf(TEXT("Use @%s."), *Label) : FString::Printf(TEXT("Use @%s %s."), *Label, *Phrase));
	}
	FString Composed = Sentences.IsEmpty() ? Prompt : FString::Join(Sentences, TEXT(" ")) + TEXT(" ") + Prompt;
	// Runs over all references, as the added sentences hold mentions that need replacing too.
	for (const TSharedPtr<FJsonObject>& Reference : References)
	{
		const FString Label = UE::Tesku::SceneImages::Str(Reference, TEXT("label"));
		const FString* AssetId = AssetIds.Find(Label);
		// Until the images are uploaded a placeholder of the same length stands in for each id.
		Composed = SubstituteReference(Composed, Label, AssetId && !AssetId->IsEmpty() ? *AssetId : FString::ChrN(UuidLength, TEXT('0')));
	}
	// The minimum is measured on the prompt as given, so the added sentences cannot make up for a
	// short one. The maximum applies to the expanded text, because that is what gets sent.
	if (Prompt.Len() < FTeskuStudioApi::PromptMinLength)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Enter a prompt of at least %d characters."), FTeskuStudioApi::PromptMinLength),
			TEXT("prompt_short")));
	}
	if (Composed.Len() > FTeskuStudioApi::PromptMaxLength)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("The prompt is %d characters as sent (references expand to asset tokens); Tesku takes at most %d."),
												  Composed.Len(), FTeskuStudioApi::PromptMaxLength),
			TEXT("prompt_too_long")));
	}
	return MakeValue(MoveTemp(Composed));
}

// Reads only the header and picks the format by its first bytes, not by a file name. Whenever it
// returns false, both outputs are 0.
bool FTeskuSceneImages::ImageSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight)
{
	OutWidth = 0;
	OutHeight = 0;
	const int32 Size = Bytes.Num();
	if (Size >= 24 && HasHeaderTag(Bytes, 0, "\x89PNG"))
	{
		// The 8-byte signature and the first chunk's length and type take 16 bytes; width and
		// height follow.
		OutWidth = (int32)HeaderBigEndian(Bytes, 16, 4);
		OutHeight = (int32)HeaderBigEndian(Bytes, 20, 4);
	}
	else if (Size >= 4 && Bytes[0] == 0xFF && Bytes[1] == 0xD8)
	{
		if (!JpegSize(Bytes, OutWidth, OutHeight))
		{
			OutWidth = OutHeight = 0;
			return false;
		}
	}
	else if (Size >= 30 && HasHeaderTag(Bytes, 0, "RIFF") && HasHeaderTag(Bytes, 8, "WEBP"))
	{
		if (HasHeaderTag(Bytes, 12, "VP8 "))
		{
			// The size takes the low 14 bits of each field; the two bits above them are a scaling
			// hint and are masked off.
			OutWidth = (int32)(HeaderLittleEndian(Bytes, 26, 2) & 0x3FFF);
			OutHeight = (int32)(HeaderLittleEndian(Bytes, 28, 2) & 0x3FFF);
		}
		else if (HasHeaderTag(Bytes, 12, "VP8L"))
		{
			// Both sizes are packed as 14 bits less one, so 800 pixels are stored as 799. VP8X
			// stores them less one as well, in 3 bytes each.
			const uint32 Bits = HeaderLittleEndian(Bytes, 21, 4);
			OutWidth = (int32)(Bits & 0x3FFF) + 1;
			OutHeight = (int32)((Bits >> 14) & 0x3FFF) + 1;
		}
		else if (HasHeaderTag(Bytes, 12, "VP8X"))
		{
			OutWidth = (int32)HeaderLittleEndian(Bytes, 24, 3) + 1;
			OutHeight = (int32)HeaderLittleEndian(Bytes, 27, 3) + 1;
		}
	}
	// Also catches unknown formats and PNG sizes above the int32 range, which the cast turns
	// negative.
	if (OutWidth <= 0 || OutHeight <= 0)
	{
		OutWidth = OutHeight = 0;
		return false;
	}
	return true;
}
