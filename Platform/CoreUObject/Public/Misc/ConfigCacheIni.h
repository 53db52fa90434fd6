// The config system: ini files with [Section] headers and Key=Value lines, cached in GConfig.
//
// A config file is named either by a branch name or by a path. The branch names are what
// GEditorIni and the others hold, and each stands for one file of this computer (there is one
// layer, no Base/Default/Saved stacking):
//   Engine, Editor, Game, Input           <Project>/Config/Default<Name>.ini (shared with the project)
//   EditorSettings                        <UserSettingsDir>/Unreal Engine/Editor/EditorSettings.ini (per user)
//   EditorPerProjectUserSettings, others  <Project>/Saved/Config/Linux/<Name>.ini (per user and project)
// The project and user folders are resolved when a file is first used, so a branch follows the
// project in use. Files are read and written as UTF-8; array keys are written as the engine does
// ("!Key=ClearArray", then "+Key=Value" lines) and "+", ".", "-" and "!" lines are understood.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

/** One section: keys in file order, each with its values (one, or several for an array). */
class COREUOBJECT_API FConfigSection
{
public:
	struct FEntry
	{
		FString Key;
		TArray<FString> Values;
		/** Written as an array ("+Key=" lines), even with one value or none. */
		bool bArray = false;
	};

	const TArray<FString>* Find(const FString& Key) const;
	bool Contains(const FString& Key) const { return Find(Key) != nullptr; }
	void Set(const FString& Key, const FString& Value);
	void SetArray(const FString& Key, const TArray<FString>& Values);
	/** Adds a value to an array key ("+": only when not present; ".": always). */
	void AddToArray(const FString& Key, const FString& Value, bool bUnique);
	void RemoveFromArray(const FString& Key, const FString& Value);
	/** The key stays, with no values ("!Key=ClearArray"). */
	void ClearArray(const FString& Key);
	bool Remove(const FString& Key);
	const TArray<FEntry>& GetEntries() const { return Entries; }
	int32 Num() const { return Entries.Num(); }

private:
	FEntry* FindEntry(const FString& Key);
	TArray<FEntry> Entries;
};

/** One ini file in memory. */
class COREUOBJECT_API FConfigFile
{
public:
	/** The file on disk. */
	FString Filename;
	/** Changed since it was read or written. */
	bool bDirty = false;
	/** The file exists but could not be read: it is never written over. */
	bool bUnreadable = false;

	/** Reads the file; a missing file reads as empty. False when the file exists but cannot be read. */
	bool Read(const FString& InFilename);
	/** Replaces the file on disk with this text (through a temporary file); false when that fails. */
	bool Write(const FString& InFilename) const;
	void ProcessInputFileContents(const FString& Contents);
	FString WriteToString() const;

	FConfigSection* FindSection(const FString& Section);
	const FConfigSection* FindSection(const FString& Section) const;
	FConfigSection& FindOrAddSection(const FString& Section);
	bool RemoveSection(const FString& Section);
	TArray<FString> GetSectionNames() const;

private:
	TArray<TPair<FString, FConfigSection>> Sections;
};

class COREUOBJECT_API FConfigCacheIni
{
public:
	FConfigCacheIni() = default;
	FConfigCacheIni(const FConfigCacheIni&) = delete;
	FConfigCacheIni& operator=(const FConfigCacheIni&) = delete;

	bool GetString(const TCHAR* Section, const TCHAR* Key, FString& Value, const FString& Filename);
	FString GetStr(const TCHAR* Section, const TCHAR* Key, const FString& Filename);
	bool GetInt(const TCHAR* Section, const TCHAR* Key, int32& Value, const FString& Filename);
	bool GetBool(const TCHAR* Section, const TCHAR* Key, bool& Value, const FString& Filename);
	bool GetFloat(const TCHAR* Section, const TCHAR* Key, float& Value, const FString& Filename);
	bool GetDouble(const TCHAR* Section, const TCHAR* Key, double& Value, const FString& Filename);
	/** The values of an array key; answers how many. */
	int32 GetArray(const TCHAR* Section, const TCHAR* Key, TArray<FString>& OutArray, const FString& Filename);
	/** True when the key is in the file, also as an array emptied with "!Key". */
	bool DoesKeyExist(const TCHAR* Section, const TCHAR* Key, const FString& Filename);

	void SetString(const TCHAR* Section, const TCHAR* Key, const TCHAR* Value, const FString& Filename);
	void SetInt(const TCHAR* Section, const TCHAR* Key, int32 Value, const FString& Filename);
	void SetBool(const TCHAR* Section, const TCHAR* Key, bool Value, const FString& Filename);
	void SetFloat(const TCHAR* Section, const TCHAR* Key, float Value, const FString& Filename);
	void SetDouble(const TCHAR* Section, const TCHAR* Key, double Value, const FString& Filename);
	void SetArray(const TCHAR* Section, const TCHAR* Key, const TArray<FString>& Value, const FString& Filename);
	bool RemoveKey(const TCHAR* Section, const TCHAR* Key, const FString& Filename);
	bool EmptySection(const TCHAR* Section, const FString& Filename);
	bool DoesSectionExist(const TCHAR* Section, const FString& Filename);
	TArray<FString> GetSectionNames(const FString& Filename);

	/** Writes the changed files (all, or the one named); with bRemoveFromCache they are read again on next use. */
	void Flush(bool bRemoveFromCache, const FString& Filename = FString());
	/** As Flush of one file; false when it could not be written. */
	bool FlushFile(const FString& Filename);
	/** The cached file, read on first use. Hold it only while no other thread changes the config. */
	FConfigFile* FindConfigFile(const FString& Filename);

	/** The path of the file a branch name (or a path) stands for. */
	FString GetConfigFilename(const TCHAR* BaseIniName) const;
	/** True for the branch names listed at the top of this file. */
	static bool IsKnownBranch(const TCHAR* BaseIniName);
	/** <Project>/Config/Default<Name>.ini. */
	static FString GetDefaultConfigFilename(const TCHAR* BaseIniName);
	/** Nothing to prepare here; kept for programs that call it at start-up. */
	static void InitializeConfigSystem() {}

	/** Testing: forgets every cached file without writing it. */
	void DropAllFiles();

private:
	FConfigFile* FindConfigFileLocked(const FString& Filename);
	FCriticalSection Lock;
	TMap<FString, TSharedPtr<FConfigFile>> Files;
};

/** The process's config cache; never null. */
extern COREUOBJECT_API FConfigCacheIni* GConfig;

/** Branch names of the known config files. */
extern COREUOBJECT_API FString GEngineIni;
extern COREUOBJECT_API FString GEditorIni;
extern COREUOBJECT_API FString GEditorKeyBindingsIni;
extern COREUOBJECT_API FString GEditorLayoutIni;
extern COREUOBJECT_API FString GEditorSettingsIni;
extern COREUOBJECT_API FString GEditorPerProjectIni;
extern COREUOBJECT_API FString GGameIni;
extern COREUOBJECT_API FString GGameUserSettingsIni;
extern COREUOBJECT_API FString GInputIni;
