// The remote-scope checks of command parameters: the allowlist, the folder values of the
// folder-taking commands, forbidden keys anywhere, and a few rules of single commands.
#include "Commands/TeskuPolicy.h"

#include <cwctype>
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace
{
	// The error code that Refuse puts on every refusal, whatever its message says.
	const TCHAR* const NotAllowedRemotely = TEXT("not_allowed_remotely");
	constexpr int32 MaxFolderLength = 250;
	constexpr int32 MaxPlainNameLength = 120;

	// Matched against the whole key at any depth, without regard to case.
	const TCHAR* const ForbiddenKeys[] = {
		TEXT("path"), TEXT("filepath"), TEXT("file"), TEXT("folder"), TEXT("dir"), TEXT("directory"), TEXT("usd_path"),
		TEXT("url"), TEXT("endpoint"), TEXT("api_key"), TEXT("api_endpoint"), TEXT("cache_dir"), TEXT("downloads_dir"),
		TEXT("code"), TEXT("command"), TEXT("content_root"),
	};
	// Looked up before the suffixes, so asset_path passes although it ends in "_path". A new
	// parameter with such an ending is refused remotely until it is added here.
	const TCHAR* const ExemptKeys[] = {
		TEXT("asset_path"), TEXT("asset_paths"), TEXT("actor_path"), TEXT("content_path"), TEXT("material_path"),
		TEXT("parent_path"), TEXT("prim_path"),
	};
	const TCHAR* const ForbiddenSuffixes[] = {TEXT("_path"), TEXT("_file"), TEXT("_dir"), TEXT("_url"), TEXT("_key"), TEXT("_folder")};
	const TCHAR* const FolderKeys[] = {TEXT("folder"), TEXT("path")};
	const TCHAR* const RenderNameKeys[] = {TEXT("name"), TEXT("look_name")};
	const TCHAR* const SettingsFileNameKeys[] = {TEXT("image_name"), TEXT("video_name")};
	// The package mounts of this system: the project's content and the plug-in's.
	const TCHAR* const ContentMounts[] = {TEXT("Game"), TEXT("Tesku"), TEXT("Engine")};

	// Only for these commands does CheckRemote accept a top-level "folder" or "path", after
	// checking its value. For the others both keys are refused outright.
	bool IsFolderTakingCommand(FName Command)
	{
		static const TSet<FName> Names = {FName(TEXT("list_actors")), FName(TEXT("spawn_static_mesh")), FName(TEXT("set_folder")),
			FName(TEXT("list_assets")), FName(TEXT("create_material_instance")), FName(TEXT("model_create")), FName(TEXT("import_scene_asset"))};
		return Names.Contains(Command);
	}

	bool IsRenderCommand(FName Command)
	{
		static const TSet<FName> Names = {FName(TEXT("render_image")), FName(TEXT("share_render")), FName(TEXT("viewport_screenshot"))};
		return Names.Contains(Command);
	}

	FTeskuError Refuse(const FString& Message)
	{
		return FTeskuError::Policy(Message, NotAllowedRemotely);
	}

	bool HasPlainCharacters(const FString& Text)
	{
		for (int32 Index = 0; Index < Text.Len(); ++Index)
		{
			const TCHAR Char = Text[Index];
			// The bound of 128 comes first so that the answer does not depend on the locale: an
			// accented letter is refused everywhere.
			const bool bAsciiAlnum = Char < 128 && std::iswalnum((wint_t)Char);
			if (!bAsciiAlnum && Char != TEXT(' ') && Char != TEXT('-') && Char != TEXT('.') && Char != TEXT('_'))
			{
				return false;
			}
		}
		return true;
	}

	/** An Outliner folder ("Props/Kitchen") or a content folder ("/Game/Tesku"); never one of this computer. */
	bool IsRemoteFolderValue(const FString& Value)
	{
		// A colon covers drive letters and URL schemes, and ".." covers climbing out of a folder,
		// so "C:/x" and "/Game/../x" both fail. Empty text passes.
		if (Value.Contains(TEXT(":")) || Value.Contains(TEXT("\\")) || Value.Contains(TEXT("..")) || Value.Len() > MaxFolderLength)
		{
			return false;
		}
		// A leading slash names a content folder only under a mount; "/home/..." or "/tmp" is a local folder.
		return !Value.StartsWith(TEXT("/")) || FTeskuPolicy::IsContentPath(Value);
	}
}

bool FTeskuPolicy::IsContentPath(const FString& Text)
{
	if (!Text.StartsWith(TEXT("/")))
	{
		return false;
	}
	for (const TCHAR* Mount : ContentMounts)
	{
		const FString Root = FString::Printf(TEXT("/%s"), Mount);
		// The slash is added before the prefix test so that "/GameData" is not taken for something
		// under "/Game". Case is ignored, so "/game/Props" passes.
		if (Text.Equals(Root, ESearchCase::IgnoreCase) || Text.StartsWith(Root + TEXT("/"), ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

TValueOrError<void, FTeskuError> FTeskuPolicy::Check(ETeskuScope Scope, FName Command, const TSharedPtr<FJsonObject>& Params)
{
	// Every scope other than Remote passes without its parameters being looked at.
	if (Scope != ETeskuScope::Remote)
	{
		return MakeValue();
	}
	return CheckRemote(Command, Params);
}

// The gates run from general to specific: the allowlist, folder values, forbidden keys, then the
// rules of single commands. The first one to fail decides the message. An accepted call may leave
// with Params changed, because the last steps write into the caller's object.
TValueOrError<void, FTeskuError> FTeskuPolicy::CheckRemote(FName Command, const TSharedPtr<FJsonObject>& Params)
{
	if (!IsRemoteAllowed(Command))
	{
		return MakeError(Refuse(FString::Printf(
			TEXT("'%s' is not available over the agent connection. Use the Tesku panel or the local MCP for it."), *Command.ToString())));
	}

	TSharedPtr<FJsonObject> Scanned = Params.IsValid() ? Params : MakeShared<FJsonObject>();
	if (IsFolderTakingCommand(Command))
	{
		// A shallow copy, so that an accepted top-level folder is not then refused as a forbidden key.
		TSharedPtr<FJsonObject> Copy = MakeShared<FJsonObject>();
		// Only the field table is copied; the values stay shared. Removing a key below therefore
		// leaves Params as it was, and the handler still receives the folder.
		Copy->Values = Scanned->Values;
		for (const TCHAR* Key : FolderKeys)
		{
			if (!Copy->TryGetField(Key).IsValid())
			{
				continue;
			}
			FString Folder;
			// A field that is present but is not text, such as null or an array, is refused rather
			// than treated as absent.
			if (!Copy->TryGetStringField(Key, Folder) || !IsRemoteFolderValue(Folder))
			{
				return MakeError(Refuse(FString::Printf(TEXT("%s must be an Outliner or content folder such as Props/Kitchen or /Game/Tesku."), Key)));
			}
			// Only the top-level key is taken out. A "folder" inside a nested object is still
			// found by the scan that follows.
			Copy->RemoveField(Key);
		}
		Scanned = Copy;
	}

	// Wrapped as a value because the search recurses over values; the empty path makes the
	// reported names start at the top-level key.
	const FString ForbiddenPath = FindForbiddenKey(MakeShared<FJsonValueObject>(Scanned), FString());
	if (!ForbiddenPath.IsEmpty())
	{
		return MakeError(Refuse(FString::Printf(
			TEXT("'%s' may not be given over the agent connection: no paths, folders, URLs or keys."), *ForbiddenPath)));
	}

	if (!Params.IsValid())
	{
		return MakeValue();
	}

	if (Command == FName(TEXT("batch_control")))
	{
		// A missing action reads as empty text, which matches neither word and is refused too.
		const FString Action = FTeskuParams::Str(Params, TEXT("action"), FString());
		if (!Action.Equals(TEXT("pause"), ESearchCase::IgnoreCase) && !Action.Equals(TEXT("cancel"), ESearchCase::IgnoreCase))
		{
			return MakeError(Refuse(TEXT("Over the agent connection a batch can only be paused or cancelled; resume and retry spend credits, so they are done in the editor or through the local MCP.")));
		}
	}

	if (Command == FName(TEXT("set_settings")))
	{
		if (const TSharedPtr<FJsonObject> Values = FTeskuParams::Obj(Params, TEXT("values")))
		{
			for (const auto& Field : Values->Values)
			{
				// Tested by prefix, so any setting whose name starts with "import_" is covered
				// without being listed.
				if (Field.Key.StartsWith(TEXT("import_"), ESearchCase::IgnoreCase))
				{
					return MakeError(Refuse(FString::Printf(TEXT("%s is a project setting and can only be changed in the editor."), *Field.Key)));
				}
			}
			for (const TCHAR* Key : SettingsFileNameKeys)
			{
				if (!Values->TryGetField(Key).IsValid())
				{
					continue;
				}
				FString Name;
				// Here an empty name is refused, since IsPlainName requires at least one
				// character. The render names further down may be empty.
				if (!Values->TryGetStringField(Key, Name) || !IsPlainName(Name))
				{
					return MakeError(Refuse(FString::Printf(TEXT("%s must be a plain file name: letters, digits, spaces, '.', '_' or '-'."), Key)));
				}
			}
		}
	}

	if (Command == FName(TEXT("delete_assets")) || Command == FName(TEXT("delete_actors")))
	{
		// Sending force as false is accepted; only a true value is refused.
		if (FTeskuParams::Bool(Params, TEXT("force"), false))
		{
			return MakeError(Refuse(TEXT("force is not available over the agent connection.")));
		}
	}

	// Dropping the open level's unsaved work is the user's call, made at the editor.
	if (Command == FName(TEXT("new_level")) || Command == FName(TEXT("open_level")))
	{
		if (FTeskuParams::Bool(Params, TEXT("discard_unsaved"), false))
		{
			return MakeError(Refuse(TEXT("discard_unsaved is not available over the agent connection.")));
		}
	}

	// A render's names become file names; a retexture's look and copy names become asset names.
	if (IsRenderCommand(Command) || Command == FName(TEXT("retexture")))
	{
		for (const TCHAR* Key : RenderNameKeys)
		{
			FString Name;
			// An empty name is let through as if it had not been given.
			if (Params->TryGetStringField(Key, Name) && !Name.IsEmpty() && !IsPlainName(Name))
			{
				return MakeError(Refuse(FString::Printf(TEXT("%s must be a plain file name."), Key)));
			}
		}
	}

	// Blanked rather than refused: the handlers read these, and the forbidden-key rule has already
	// refused any value the agent sent. Only commands that no rule above refuses get here changed.
	if (Command == FName(TEXT("retexture")))
	{
		// Written into the caller's own object, so it is what the handler will read. This has to
		// stay after the forbidden-key scan: the key ends in "_path", and the scan would refuse
		// the blank value as well.
		Params->SetStringField(TEXT("reference_path"), FString());
	}
	if (Command == FName(TEXT("retexture")) || Command == FName(TEXT("pbr_generate")))
	{
		// Filled in only when no asset id was sent; with an id, the path field stays absent.
		if (!Params->TryGetField(TEXT("condition_image_asset_id")).IsValid())
		{
			Params->SetStringField(TEXT("condition_image_path"), FString());
		}
	}
	return MakeValue();
}

// Searches depth first and returns where the first match sits, or empty text if there is none. For
// {"items":[{"name":"a"},{"url":"x"}]} it returns "items[1].url", which goes straight into the
// refusal message. Only keys are judged, so a path given as the value of an ordinary key is not
// noticed here.
FString FTeskuPolicy::FindForbiddenKey(const TSharedPtr<FJsonValue>& Value, const FString& Path)
{
	if (!Value.IsValid())
	{
		return FString();
	}
	const TSharedPtr<FJsonObject>* Object = nullptr;
	if (Value->Type == EJson::Object && Value->TryGetObject(Object) && Object->IsValid())
	{
		for (const auto& Field : (*Object)->Values)
		{
			const FString FieldPath = Path.IsEmpty() ? Field.Key : FString::Printf(TEXT("%s.%s"), *Path, *Field.Key);
			if (IsForbiddenKey(Field.Key))
			{
				return FieldPath;
			}
			// The key is judged before its value, so a forbidden outer key is reported rather than
			// one nested inside it.
			FString Found = FindForbiddenKey(Field.Value, FieldPath);
			if (!Found.IsEmpty())
			{
				return Found;
			}
		}
		return FString();
	}
	const TArray<TSharedPtr<FJsonValue>>* Elements = nullptr;
	if (Value->Type == EJson::Array && Value->TryGetArray(Elements))
	{
		for (int32 Index = 0; Index < Elements->Num(); ++Index)
		{
			FString Found = FindForbiddenKey((*Elements)[Index], FString::Printf(TEXT("%s[%d]"), *Path, Index));
			if (!Found.IsEmpty())
			{
				return Found;
			}
		}
	}
	return FString();
}

// The order matters: whole names, then exemptions, then suffixes. "path" is refused by the first
// list, "asset_path" is cleared by the second, "reference_path" falls to the suffix "_path", and
// "image_name" matches nothing and passes.
bool FTeskuPolicy::IsForbiddenKey(const FString& Key)
{
	const FString Lower = Key.ToLower();
	for (const TCHAR* Forbidden : ForbiddenKeys)
	{
		if (Lower.Equals(Forbidden, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	for (const TCHAR* Exempt : ExemptKeys)
	{
		if (Lower.Equals(Exempt, ESearchCase::IgnoreCase))
		{
			return false;
		}
	}
	for (const TCHAR* Suffix : ForbiddenSuffixes)
	{
		if (Lower.EndsWith(Suffix, ESearchCase::IgnoreCase))
		{
			return true;
		}
	}
	return false;
}

// Accepts 1 to 120 characters. "shot_01.v2" passes; "a/b" fails on the slash and "a..b" on the
// double dot, although single dots are allowed.
bool FTeskuPolicy::IsPlainName(const FString& Text)
{
	return !Text.IsEmpty() && Text.Len() <= MaxPlainNameLength && !Text.Contains(TEXT("..")) && HasPlainCharacters(Text);
}
