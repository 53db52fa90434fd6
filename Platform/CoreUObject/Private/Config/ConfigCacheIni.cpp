/*
 * Serves ini settings from a cache of parsed files, keyed by full file path. A lookup turns a
 * branch name or path into that key, reads the file on first use and keeps it under one lock.
 * Setters change the cached file and mark it dirty; the disk is written when a flush finds that
 * mark. The numeric and bool accessors convert to or from text around GetString and SetString, so
 * they share their rules on missing keys and unchanged values.
 */
#include "Misc/ConfigCacheIni.h"

#include "HAL/PlatformProcess.h"
#include "Misc/CommandLine.h"
#include "Misc/Parse.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "UObject/PropertyText.h"

FConfigCacheIni* GConfig = new FConfigCacheIni();

// These hold branch names, not paths. GetConfigFilename maps them to a file at each lookup, so
// they follow the project folder in force at that moment.
FString GEngineIni = TEXT("Engine");
FString GEditorIni = TEXT("Editor");
FString GEditorKeyBindingsIni = TEXT("EditorKeyBindings");
FString GEditorLayoutIni = TEXT("EditorLayout");
FString GEditorSettingsIni = TEXT("EditorSettings");
FString GEditorPerProjectIni = TEXT("EditorPerProjectUserSettings");
FString GGameIni = TEXT("Game");
FString GGameUserSettingsIni = TEXT("GameUserSettings");
FString GInputIni = TEXT("Input");

namespace
{
	/** Branches shared with the project through its Config folder. */
	const TCHAR* const ProjectBranches[] = {TEXT("Engine"), TEXT("Editor"), TEXT("Game"), TEXT("Input")};

	// Whatever has a slash, a backslash or an .ini ending is taken as a path: "Game" is a branch,
	// "Saved/Game.ini" is not. An unknown word still counts as a branch.
	bool IsBranchName(const FString& Name)
	{
		return !Name.IsEmpty() && !Name.Contains(TEXT("/")) && !Name.Contains(TEXT("\\")) && !Name.EndsWith(TEXT(".ini"));
	}

	/**
	 * The engine's overrides for one run, "-ini:<Branch>:[Section]:Key=Value" with more settings
	 * after commas, applied to the branch's file as it is read. The file is not marked changed, so
	 * they are not written back unless something else changes it.
	 */
	void ApplyCommandLineOverrides(FConfigFile& File, const FString& Branch)
	{
		const FString Prefix = FString::Printf(TEXT("-ini:%s:"), *Branch);
		const TCHAR* Stream = FCommandLine::Get();
		FString Token;
		while (FParse::Token(Stream, Token, false))
		{
			if (!Token.StartsWith(Prefix, ESearchCase::IgnoreCase)) { continue; }
			TArray<FString> Settings;
			// Commas split the settings before anything else is looked at, so an overriding value
			// cannot contain one.
			Token.Mid(Prefix.Len()).ParseIntoArray(Settings, TEXT(","), true);
			for (const FString& Setting : Settings)
			{
				const int32 SectionEnd = Setting.Find(TEXT("]:"), ESearchCase::CaseSensitive);
				int32 Equals = INDEX_NONE;
				// An "=" before "]:" belongs to the section name, and such a setting is skipped.
				// For "[A]:K=1", SectionEnd is 2 and Equals is 5, so the key is the 1 character
				// from 4, the section the 1 character from 1, and the value starts at 6. Further
				// "=" signs stay in the value.
				if (!Setting.StartsWith(TEXT("[")) || SectionEnd == INDEX_NONE || !Setting.FindChar(TEXT('='), Equals) || Equals < SectionEnd) { continue; }
				const FString Key = Setting.Mid(SectionEnd + 2, Equals - SectionEnd - 2);
				if (Key.IsEmpty()) { continue; }
				File.FindOrAddSection(Setting.Mid(1, SectionEnd - 1)).Set(Key, Setting.Mid(Equals + 1));
			}
		}
	}
}

// Tests against the fixed names only and ignores case, as FString's == does. GetConfigFilename
// does not depend on it and resolves unknown names as well. Null counts as the empty name and is
// not known.
bool FConfigCacheIni::IsKnownBranch(const TCHAR* BaseIniName)
{
	const FString Name = BaseIniName ? BaseIniName : TEXT("");
	for (const TCHAR* Branch : ProjectBranches)
	{
		if (Name == Branch) { return true; }
	}
	return Name == GEditorSettingsIni || Name == GEditorPerProjectIni || Name == GEditorKeyBindingsIni || Name == GEditorLayoutIni
		|| Name == GGameUserSettingsIni;
}

FString FConfigCacheIni::GetDefaultConfigFilename(const TCHAR* BaseIniName)
{
	return FPaths::Combine(FPaths::ProjectConfigDir(), FString::Printf(TEXT("Default%s.ini"), BaseIniName));
}

// The result doubles as the cache key, so a branch name and the full path of its file lead to the
// same entry.
FString FConfigCacheIni::GetConfigFilename(const TCHAR* BaseIniName) const
{
	const FString Name = BaseIniName ? BaseIniName : TEXT("");
	if (!IsBranchName(Name))
	{
		FString Path = FPaths::ConvertRelativePathToFull(Name);
		return Path;
	}
	for (const TCHAR* Branch : ProjectBranches)
	{
		// Uses the table's spelling rather than the caller's: "engine" matches too and must still
		// give DefaultEngine.ini where file names are case-sensitive.
		if (Name == Branch) { return GetDefaultConfigFilename(Branch); }
	}
	if (Name == GEditorSettingsIni)
	{
		// The engine keeps the editor's own per-user settings outside every project.
		return FPaths::Combine(FPlatformProcess::UserSettingsDir(), TEXT("Unreal Engine"), TEXT("Editor"), TEXT("EditorSettings.ini"));
	}
	// The remaining per-user branches and unknown names end here, so "Foo" becomes Linux/Foo.ini
	// under the generated config folder.
	return FPaths::Combine(FPaths::GeneratedConfigDir(), TEXT("Linux"), Name + TEXT(".ini"));
}

// The caller must hold Lock. The returned file belongs to the cache, and the pointer lasts until
// its entry is removed by Flush or DropAllFiles.
FConfigFile* FConfigCacheIni::FindConfigFileLocked(const FString& Filename)
{
	const FString Path = GetConfigFilename(*Filename);
	if (Path.IsEmpty()) { return nullptr; }
	if (TSharedPtr<FConfigFile>* Existing = Files.Find(Path)) { return Existing->Get(); }
	TSharedPtr<FConfigFile> File = MakeShared<FConfigFile>();
	// The result is not needed: a missing file is cached as an empty one that a setter can fill,
	// and an unreadable one remembers that state and refuses to be written.
	File->Read(Path);
	// Runs once, as the file enters the cache, so a later SetString on the same key wins over the
	// command line. A request by path applies no overrides.
	if (IsBranchName(Filename)) { ApplyCommandLineOverrides(*File, Filename); }
	Files.Add(Path, File);
	return File.Get();
}

FConfigFile* FConfigCacheIni::FindConfigFile(const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	return FindConfigFileLocked(Filename);
}

// Value is left alone when false is returned. For an array the first element is given, and an
// array without elements counts as not found.
bool FConfigCacheIni::GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	const FConfigFile* File = FindConfigFileLocked(Filename);
	const FConfigSection* Found = File ? File->FindSection(Section) : nullptr;
	const TArray<FString>* Values = Found ? Found->Find(Key) : nullptr;
	if (!Values || Values->Num() == 0) { return false; }
	Value = (*Values)[0];
	return true;
}

// A missing key and an empty value both give an empty string; GetString tells them apart.
FString FConfigCacheIni::GetStr(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FString Value;
	GetString(Section, Key, Value, Filename);
	return Value;
}

// False covers both a missing key and text that does not parse as a number.
bool FConfigCacheIni::GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename)
{
	FString Text;
	return GetString(Section, Key, Text, Filename) && LexTryParseString(Value, *Text);
}

// Unlike the numeric getters, this succeeds whenever the key has a value: unrecognized text such
// as "maybe" sets Value to false and returns true. The comparisons ignore case.
bool FConfigCacheIni::GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename)
{
	FString Text;
	if (!GetString(Section, Key, Text, Filename)) { return false; }
	Value = Text == TEXT("True") || Text == TEXT("Yes") || Text == TEXT("On") || Text == TEXT("1");
	return true;
}

bool FConfigCacheIni::GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename)
{
	FString Text;
	return GetString(Section, Key, Text, Filename) && LexTryParseString(Value, *Text);
}

bool FConfigCacheIni::GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename)
{
	FString Text;
	return GetString(Section, Key, Text, Filename) && LexTryParseString(Value, *Text);
}

// OutArray is emptied first, so a missing key never leaves old elements behind. A plain single
// value comes back as one element.
int32 FConfigCacheIni::GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& OutArray, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	OutArray.Empty();
	const FConfigFile* File = FindConfigFileLocked(Filename);
	const FConfigSection* Found = File ? File->FindSection(Section) : nullptr;
	if (const TArray<FString>* Values = Found ? Found->Find(Key) : nullptr) { OutArray = *Values; }
	return OutArray.Num();
}

// Also true for a key whose array is empty, where GetString returns false.
bool FConfigCacheIni::DoesKeyExist(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	const FConfigFile* File = FindConfigFileLocked(Filename);
	const FConfigSection* Found = File ? File->FindSection(Section) : nullptr;
	return Found && Found->Contains(Key);
}

void FConfigCacheIni::SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	if (FConfigFile* File = FindConfigFileLocked(Filename))
	{
		FConfigSection& Found = File->FindOrAddSection(Section);
		const TArray<FString>* Existing = Found.Find(Key);
		// Returning before the dirty mark is set spares a write on the next flush. The comparison
		// is case-sensitive, so changing "true" to "True" is a change. An array of several
		// elements never matches and is replaced by the single value.
		if (Existing && Existing->Num() == 1 && (*Existing)[0].Equals(Value, ESearchCase::CaseSensitive)) { return; }
		Found.Set(Key, Value);
		File->bDirty = true;
	}
}

void FConfigCacheIni::SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename)
{
	SetString(Section, Key, *FString::Printf(TEXT("%d"), Value), Filename);
}

void FConfigCacheIni::SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename)
{
	SetString(Section, Key, Value ? TEXT("True") : TEXT("False"), Filename);
}

// Sameness is judged on the formatted text, so an equal number spelled differently in the file
// still marks it dirty.
void FConfigCacheIni::SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename)
{
	SetString(Section, Key, *UE::CoreUObject::Private::Text::FormatFloat(Value), Filename);
}

void FConfigCacheIni::SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename)
{
	SetString(Section, Key, *UE::CoreUObject::Private::Text::FormatDouble(Value), Filename);
}

// Order counts: the same elements rearranged are a change. An empty Value for a missing key still
// creates the key, as an empty array.
void FConfigCacheIni::SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	if (FConfigFile* File = FindConfigFileLocked(Filename))
	{
		FConfigSection& Found = File->FindOrAddSection(Section);
		// As with a single value, the same elements leave the file clean: saving unchanged settings writes nothing.
		if (const TArray<FString>* Existing = Found.Find(Key); Existing && Existing->Num() == Value.Num())
		{
			int32 Index = 0;
			while (Index < Value.Num() && (*Existing)[Index].Equals(Value[Index], ESearchCase::CaseSensitive)) { ++Index; }
			if (Index == Value.Num()) { return; }
		}
		Found.SetArray(Key, Value);
		File->bDirty = true;
	}
}

// Only a real removal marks the file dirty. The section stays even when its last key goes, and is
// then written as a bare header.
bool FConfigCacheIni::RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	FConfigFile* File = FindConfigFileLocked(Filename);
	FConfigSection* Found = File ? File->FindSection(Section) : nullptr;
	if (!Found || !Found->Remove(Key)) { return false; }
	File->bDirty = true;
	return true;
}

// Removes the section itself and not just its keys, so DoesSectionExist answers false afterwards.
bool FConfigCacheIni::EmptySection(const TCHAR* Section, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	FConfigFile* File = FindConfigFileLocked(Filename);
	if (!File || !File->RemoveSection(Section)) { return false; }
	File->bDirty = true;
	return true;
}

bool FConfigCacheIni::DoesSectionExist(const TCHAR* Section, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	const FConfigFile* File = FindConfigFileLocked(Filename);
	return File && File->FindSection(Section) != nullptr;
}

TArray<FString> FConfigCacheIni::GetSectionNames(const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	const FConfigFile* File = FindConfigFileLocked(Filename);
	return File ? File->GetSectionNames() : TArray<FString>();
}

// True means nothing is left to write, which includes a file that was clean already. After a
// failed write the dirty mark stays, so the next flush tries again.
bool FConfigCacheIni::FlushFile(const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	FConfigFile* File = FindConfigFileLocked(Filename);
	if (!File) { return false; }
	if (!File->bDirty) { return true; }
	if (!File->Write(File->Filename)) { return false; }
	File->bDirty = false;
	return true;
}

// An empty Filename means every cached file. Removing entries makes the next lookup read the disk
// again and ends the pointers FindConfigFile gave out.
void FConfigCacheIni::Flush(bool bRemoveFromCache, const FString& Filename)
{
	FScopeLock ScopeLock(&Lock);
	if (!Filename.IsEmpty())
	{
		// FlushFile takes Lock again on this thread, so Lock has to be recursive.
		FlushFile(Filename);
		if (bRemoveFromCache) { Files.Remove(GetConfigFilename(*Filename)); }
		return;
	}
	for (auto& Pair : Files)
	{
		if (Pair.Value->bDirty && Pair.Value->Write(Pair.Value->Filename)) { Pair.Value->bDirty = false; }
	}
	if (bRemoveFromCache) { Files.Empty(); }
}

// Writes nothing, unlike Flush: changes not flushed before are discarded.
void FConfigCacheIni::DropAllFiles()
{
	FScopeLock ScopeLock(&Lock);
	Files.Empty();
}
