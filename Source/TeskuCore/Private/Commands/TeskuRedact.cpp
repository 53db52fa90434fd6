// What a remote caller may see of a result: no local path keys, and no absolute path of this
// computer under any other key (content paths such as /Game/Props/Chair stay as they are).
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
	if (Value->Type == EJson::String && Value->TryGetString(Text) && IsLocalAbsolutePath(Text))
	{
		return MakeShared<FJsonValueString>(FileNameOf(Text));
	}
	return Value;
}
