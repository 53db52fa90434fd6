// What a remote caller may see of a result: no local path keys, and no absolute path of this
// computer under any other key, nor inside a text (content paths such as /Game/Props/Chair stay
// as they are).
#include "Commands/TeskuPolicy.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	const TCHAR* const RemovedKeys[] = {
		TEXT("local_path"), TEXT("output_dir"), TEXT("usd_path"), TEXT("file_path"), TEXT("absolute_path"),
		TEXT("cache_dir"), TEXT("downloads_dir"),
	};
	const TCHAR* const KeptKeys[] = {TEXT("asset_path"), TEXT("asset_paths"), TEXT("actor_path"), TEXT("content_path")};

	bool IsRemovedKey(const FString& Key)
	{
		for (const TCHAR* Kept : KeptKeys)
		{
			if (Key.Equals(Kept, ESearchCase::IgnoreCase))
			{
				return false;
			}
		}
		for (const TCHAR* Removed : RemovedKeys)
		{
			if (Key.Equals(Removed, ESearchCase::IgnoreCase))
			{
				return true;
			}
		}
		return Key.EndsWith(TEXT("_local_path"), ESearchCase::IgnoreCase);
	}

	bool IsDriveLetter(TCHAR Char)
	{
		return (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('a') && Char <= TEXT('z'));
	}

	bool IsSeparator(TCHAR Char)
	{
		return Char == TEXT('/') || Char == TEXT('\\');
	}

	/** The last part of a path, whichever separators it uses; empty for a bare root. */
	FString FileNameOf(const FString& Path)
	{
		int32 End = Path.Len();
		while (End > 0 && IsSeparator(Path[End - 1]))
		{
			--End;
		}
		int32 Start = End;
		while (Start > 0 && !IsSeparator(Path[Start - 1]))
		{
			--Start;
		}
		return Path.Mid(Start, End - Start);
	}

	/** Where a path may begin inside a text: after a blank, a quote or an opening bracket. */
	bool IsPathStartBoundary(TCHAR Char)
	{
		return FChar::IsWhitespace(Char) || Char == TEXT('"') || Char == TEXT('\'') || Char == TEXT('`') || Char == TEXT('(') || Char == TEXT('[')
			|| Char == TEXT('{') || Char == TEXT('<') || Char == TEXT('=');
	}

	bool IsPathEnd(TCHAR Char)
	{
		return FChar::IsWhitespace(Char) || Char == TEXT('"') || Char == TEXT('\'') || Char == TEXT('`') || Char == TEXT(')') || Char == TEXT(']')
			|| Char == TEXT('}') || Char == TEXT('>') || Char == TEXT(',') || Char == TEXT(';');
	}

	/** The text with every absolute local path in it ("Cannot create /home/me/x") replaced by its
	 *  file name. */
	FString RedactPathsInText(const FString& Text)
	{
		FString Out;
		int32 Index = 0;
		while (Index < Text.Len())
		{
			if (Index > 0 && !IsPathStartBoundary(Text[Index - 1]))
			{
				Out.AppendChar(Text[Index++]);
				continue;
			}
			int32 End = Index;
			while (End < Text.Len() && !IsPathEnd(Text[End])) { ++End; }
			// A sentence's own full stop or colon is no part of the path.
			while (End > Index + 1 && (Text[End - 1] == TEXT('.') || Text[End - 1] == TEXT(':'))) { --End; }
			const FString Word = Text.Mid(Index, End - Index);
			if (Word.Len() > 1 && FTeskuPolicy::IsLocalAbsolutePath(Word))
			{
				Out += FileNameOf(Word);
				Index = End;
				continue;
			}
			Out.AppendChar(Text[Index++]);
		}
		return Out;
	}
}

bool FTeskuPolicy::IsLocalAbsolutePath(const FString& Text)
{
	if (Text.StartsWith(TEXT("file:")))
	{
		return true;
	}
	if (Text.Len() >= 3 && IsDriveLetter(Text[0]) && Text[1] == TEXT(':') && IsSeparator(Text[2]))
	{
		return true;
	}
	if (Text.StartsWith(TEXT("\\\\")))
	{
		return true;
	}
	if (!Text.StartsWith(TEXT("/")))
	{
		return false;
	}
	// Packages and script objects ("/Game/Props/Chair", "/Script/Engine.StaticMesh") are not files.
	return !IsContentPath(Text) && !Text.StartsWith(TEXT("/Script/"), ESearchCase::IgnoreCase);
}

TSharedPtr<FJsonObject> FTeskuPolicy::Redact(const TSharedPtr<FJsonObject>& Object)
{
	TSharedPtr<FJsonObject> Redacted = MakeShared<FJsonObject>();
	if (!Object.IsValid())
	{
		return Redacted;
	}
	for (const auto& Field : Object->Values)
	{
		if (!IsRemovedKey(Field.Key))
		{
			Redacted->SetField(Field.Key, Redact(Field.Value));
		}
	}
	return Redacted;
}

TSharedPtr<FJsonValue> FTeskuPolicy::Redact(const TSharedPtr<FJsonValue>& Value)
{
	if (!Value.IsValid())
	{
		return nullptr;
	}
	if (Value->Type == EJson::Object)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		Value->TryGetObject(Object);
		return MakeShared<FJsonValueObject>(Redact(Object ? *Object : TSharedPtr<FJsonObject>()));
	}
	if (Value->Type == EJson::Array)
	{
		const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
		TArray<TSharedPtr<FJsonValue>> RedactedElements;
		if (Value->TryGetArray(Elements))
		{
			for (const TSharedPtr<FJsonValue>& Element : *Elements)
			{
				RedactedElements.Add(Redact(Element));
			}
		}
		return MakeShared<FJsonValueArray>(MoveTemp(RedactedElements));
	}
	FString Text;
	if (Value->Type == EJson::String && Value->TryGetString(Text))
	{
		if (IsLocalAbsolutePath(Text))
		{
			return MakeShared<FJsonValueString>(FileNameOf(Text));
		}
		// Paths also come inside sentences (error texts, notes).
		const FString Clean = RedactPathsInText(Text);
		if (!Clean.Equals(Text, ESearchCase::CaseSensitive))
		{
			return MakeShared<FJsonValueString>(Clean);
		}
	}
	return Value;
}
