/*
 * Turns ini text into sections and entries and back again. Read resets the file and hands its text
 * to the parser, which applies each line through the FConfigSection operations; Write turns the
 * sections into text and replaces the file atomically. Sections and keys sit in arrays in order of
 * first appearance, are searched one by one, and match ignoring case. Arrays are written with line
 * prefixes that rebuild the same elements when read. A file that Read could not load is barred
 * from being written.
 */
#include "Misc/ConfigCacheIni.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/AtomicFile.h"
#include "Misc/Paths.h"
#include "UObject/PropertyText.h"

using namespace UE::CoreUObject::Private;

namespace
{
	/** Values with blanks at either end, line breaks or a leading quote are written quoted. */
	bool NeedsQuotes(const FString& Value)
	{
		if (Value.IsEmpty()) { return false; }
		// Unquoted, outer blanks would be trimmed on reading, a leading quote could be taken as
		// quoting, and a line break would split the value over two lines.
		return FChar::IsWhitespace(Value[0]) || FChar::IsWhitespace(Value[Value.Len() - 1]) || Value[0] == TEXT('"') || Value.Contains(TEXT("\n"))
			|| Value.Contains(TEXT("\r"));
	}

	/** A value written whole in quotes loses them (and its escapes) when read. */
	FString ReadValue(const FString& Raw)
	{
		const FString Value = Raw.TrimStartAndEnd();
		if (Value.Len() >= 2 && Value[0] == TEXT('"'))
		{
			const TCHAR* Cursor = *Value;
			FString Unquoted;
			if (Text::ReadQuoted(Cursor, Unquoted))
			{
				Text::SkipWhitespace(Cursor);
				// Unquotes only if nothing follows the closing quote: "a b" in quotes loses them,
				// while "a" followed by more text is kept as written.
				if (!*Cursor) { return Unquoted; }
			}
		}
		return Value;
	}
}

// FConfigSection

const TArray<FString>* FConfigSection::Find(const FString& Key) const
{
	for (const FEntry& Entry : Entries)
	{
		if (Entry.Key == Key) { return &Entry.Values; }
	}
	return nullptr;
}

FConfigSection::FEntry* FConfigSection::FindEntry(const FString& Key)
{
	for (FEntry& Entry : Entries)
	{
		if (Entry.Key == Key) { return &Entry; }
	}
	return nullptr;
}

// An existing key keeps its position and spelling. A former array becomes a plain value, losing
// its other elements.
void FConfigSection::Set(const FString& Key, const FString& Value)
{
	FEntry* Entry = FindEntry(Key);
	if (!Entry)
	{
		Entries.Add(FEntry{Key, {}, false});
		Entry = &Entries.Last();
	}
	Entry->Values = {Value};
	Entry->bArray = false;
}

void FConfigSection::SetArray(const FString& Key, const TArray<FString>& Values)
{
	FEntry* Entry = FindEntry(Key);
	if (!Entry)
	{
		Entries.Add(FEntry{Key, {}, true});
		Entry = &Entries.Last();
	}
	Entry->Values = Values;
	Entry->bArray = true;
}

void FConfigSection::AddToArray(const FString& Key, const FString& Value, bool bUnique)
{
	FEntry* Entry = FindEntry(Key);
	if (!Entry)
	{
		Entries.Add(FEntry{Key, {}, true});
		Entry = &Entries.Last();
	}
	// Set before the duplicate test, so "K=1" followed by "+K=1" turns K into an array that still
	// has one element.
	Entry->bArray = true;
	if (bUnique && Entry->Values.ContainsByPredicate([&](const FString& Existing) { return Existing.Equals(Value, ESearchCase::CaseSensitive); }))
	{
		return;
	}
	Entry->Values.Add(Value);
}

// Removes every exact copy of the value. A missing key is not created, and an array that loses its
// last element stays as an empty one.
void FConfigSection::RemoveFromArray(const FString& Key, const FString& Value)
{
	if (FEntry* Entry = FindEntry(Key))
	{
		Entry->bArray = true;
		Entry->Values.RemoveAll([&](const FString& Existing) { return Existing.Equals(Value, ESearchCase::CaseSensitive); });
	}
}

// Creates the key if needed, so an explicitly empty array differs from a missing key.
void FConfigSection::ClearArray(const FString& Key)
{
	SetArray(Key, {});
}

bool FConfigSection::Remove(const FString& Key)
{
	return Entries.RemoveAll([&](const FEntry& Entry) { return Entry.Key == Key; }) > 0;
}

// FConfigFile

FConfigSection* FConfigFile::FindSection(const FString& Section)
{
	for (TPair<FString, FConfigSection>& Pair : Sections)
	{
		if (Pair.Key == Section) { return &Pair.Value; }
	}
	return nullptr;
}

const FConfigSection* FConfigFile::FindSection(const FString& Section) const
{
	return const_cast<FConfigFile*>(this)->FindSection(Section);
}

// The reference points into the Sections array, and adding or removing sections may invalidate it.
FConfigSection& FConfigFile::FindOrAddSection(const FString& Section)
{
	if (FConfigSection* Existing = FindSection(Section)) { return *Existing; }
	Sections.Add(TPair<FString, FConfigSection>(Section, FConfigSection()));
	return Sections.Last().Value;
}

bool FConfigFile::RemoveSection(const FString& Section)
{
	return Sections.RemoveAll([&](const TPair<FString, FConfigSection>& Pair) { return Pair.Key == Section; }) > 0;
}

TArray<FString> FConfigFile::GetSectionNames() const
{
	TArray<FString> Names;
	for (const TPair<FString, FConfigSection>& Pair : Sections) { Names.Add(Pair.Key); }
	return Names;
}

// Adds to what the file already holds; Read empties the sections beforehand. Lines ahead of the
// first section header are ignored.
void FConfigFile::ProcessInputFileContents(const FString& Contents)
{
	TArray<FString> Lines;
	Contents.ParseIntoArrayLines(Lines, false);
	FConfigSection* Current = nullptr;
	for (const FString& RawLine : Lines)
	{
		const FString Line = RawLine.TrimStartAndEnd();
		if (Line.IsEmpty() || Line[0] == TEXT(';') || Line[0] == TEXT('#')) { continue; }
		if (Line[0] == TEXT('[') && Line.EndsWith(TEXT("]")))
		{
			// A repeated header continues the earlier section. Current is looked up anew at each
			// header, the only place a section is added, so growth of the array cannot leave it
			// stale.
			Current = &FindOrAddSection(Line.Mid(1, Line.Len() - 2).TrimStartAndEnd());
			continue;
		}
		int32 Equals = INDEX_NONE;
		// The first "=" splits the line, so "A=b=c" has key A and value "b=c".
		if (!Current || !Line.FindChar(TEXT('='), Equals)) { continue; }
		FString Key = Line.Left(Equals).TrimStartAndEnd();
		const FString Value = ReadValue(Line.Mid(Equals + 1));
		const TCHAR Prefix = Key.IsEmpty() ? TCHAR(0) : Key[0];
		// "+Paths=x" leaves the key "Paths" and remembers "+" as the operation. If only the prefix
		// was there, the key is now empty and the line is skipped.
		if (Prefix == TEXT('+') || Prefix == TEXT('.') || Prefix == TEXT('-') || Prefix == TEXT('!')) { Key = Key.Mid(1).TrimStartAndEnd(); }
		if (Key.IsEmpty()) { continue; }
		switch (Prefix)
		{
		case TEXT('+'): Current->AddToArray(Key, Value, true); break;
		case TEXT('.'): Current->AddToArray(Key, Value, false); break;
		case TEXT('-'): Current->RemoveFromArray(Key, Value); break;
		case TEXT('!'): Current->ClearArray(Key); break;
		// Without a prefix the last line wins: "K=1" and then "K=2" leaves 2.
		default: Current->Set(Key, Value); break;
		}
	}
}

// Comments and lines the parser skipped are not stored, so they are absent from the output.
FString FConfigFile::WriteToString() const
{
	FString Out;
	bool bFirst = true;
	for (const TPair<FString, FConfigSection>& Pair : Sections)
	{
		if (!bFirst) { Out += TEXT("\n"); }
		bFirst = false;
		Out += FString::Printf(TEXT("[%s]\n"), *Pair.Key);
		for (const FConfigSection::FEntry& Entry : Pair.Value.GetEntries())
		{
			auto WriteLine = [&Out](const TCHAR* Prefix, const FString& Key, const FString& Value) {
				Out += FString::Printf(TEXT("%s%s=%s\n"), Prefix, *Key, *(NeedsQuotes(Value) ? Text::Quote(Value) : Value));
			};
			if (!Entry.bArray)
			{
				WriteLine(TEXT(""), Entry.Key, Entry.Values.Num() > 0 ? Entry.Values[0] : FString());
				continue;
			}
			// Clears first, so the lines below rebuild the array from nothing; the parser ignores
			// the text "ClearArray". The elements a, b, a are written as this line, then "+K=a",
			// "+K=b" and ".K=a".
			WriteLine(TEXT("!"), Entry.Key, TEXT("ClearArray"));
			for (int32 Index = 0; Index < Entry.Values.Num(); ++Index)
			{
				// "+" adds only what is not there yet, so a repeated element is written with ".".
				bool bRepeated = false;
				for (int32 Earlier = 0; Earlier < Index && !bRepeated; ++Earlier)
				{
					bRepeated = Entry.Values[Earlier].Equals(Entry.Values[Index], ESearchCase::CaseSensitive);
				}
				WriteLine(bRepeated ? TEXT(".") : TEXT("+"), Entry.Key, Entry.Values[Index]);
			}
		}
	}
	return Out;
}

// A missing file counts as success: it is empty and may be written later.
bool FConfigFile::Read(const FString& InFilename)
{
	Filename = InFilename;
	Sections.Empty();
	bDirty = false;
	bUnreadable = false;
	if (!IFileManager::Get().FileExists(*InFilename))
	{
		// A folder or something else in the file's place is unreadable too, and must not be replaced.
		bUnreadable = IFileManager::Get().DirectoryExists(*InFilename);
		return !bUnreadable;
	}
	FString Contents;
	if (!FFileHelper::LoadFileToString(Contents, *InFilename))
	{
		bUnreadable = true;
		return false;
	}
	ProcessInputFileContents(Contents);
	return true;
}

bool FConfigFile::Write(const FString& InFilename) const
{
	// Memory does not hold what the file on disk contains, so writing would replace those contents
	// with only the settings made since.
	if (bUnreadable) { return false; }
	return UE::CoreUObject::Private::WriteTextFileAtomically(InFilename, WriteToString());
}
