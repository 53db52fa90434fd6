/*
 * Builds the project's tag table from the config files and answers lookups from it. The first
 * Get() creates the one manager and runs the refresh, which empties the table, reads the default
 * file and then the files under Tags, and passes each row to AddTag. AddTag checks the name,
 * records it and fills in its missing parents. Tags holds the data of each name and Order the
 * sequence in which names were first seen; the two must hold the same names, because listings walk
 * Order and look up Tags.
 */
#include "GameplayTagsManager.h"

#include "GameplayTagsModule.h"
#include "GameplayTagsSettings.h"
#include "HAL/FileManager.h"
#include "Misc/ConfigCacheIni.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "UObject/Package.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogGameplayTags, Log, All);

// The property names in the registrations below are the keys looked up in the config files, and
// CPF_Config marks the ones LoadConfig fills.
IMPLEMENT_CLASS(UGameplayTagsManager)

IMPLEMENT_STRUCT(FGameplayTagTableRow, TEXT("/Script/GameplayTags"),
	Struct.Property(TEXT("Tag"), &ThisStruct::Tag);
	Struct.Property(TEXT("DevComment"), &ThisStruct::DevComment);
)

IMPLEMENT_STRUCT(FRestrictedGameplayTagTableRow, TEXT("/Script/GameplayTags"),
	Struct.Property(TEXT("Tag"), &ThisStruct::Tag);
	Struct.Property(TEXT("DevComment"), &ThisStruct::DevComment);
	Struct.Property(TEXT("bAllowNonRestrictedChildren"), &ThisStruct::bAllowNonRestrictedChildren);
)

IMPLEMENT_CLASS(UGameplayTagsList,
	Class.Property(TEXT("GameplayTagList"), &ThisClass::GameplayTagList, CPF_Config);
)

IMPLEMENT_CLASS(URestrictedGameplayTagsList,
	Class.Property(TEXT("RestrictedGameplayTagList"), &ThisClass::RestrictedGameplayTagList, CPF_Config);
)

IMPLEMENT_CLASS(UGameplayTagsSettings,
	Class.Property(TEXT("ImportTagsFromConfig"), &ThisClass::ImportTagsFromConfig, CPF_Config);
	Class.Property(TEXT("InvalidTagCharacters"), &ThisClass::InvalidTagCharacters, CPF_Config);
	Class.Property(TEXT("GameplayTagList"), &ThisClass::GameplayTagList, CPF_Config);
)

const FName UGameplayTagsManager::DefaultSourceName(TEXT("DefaultGameplayTags.ini"));

namespace
{
	// Returns a reference to the pointer so that Get() can both test it and set it.
	UGameplayTagsManager*& ManagerInstance()
	{
		static UGameplayTagsManager* Manager = nullptr;
		return Manager;
	}
}

UGameplayTagsManager& UGameplayTagsManager::Get()
{
	UGameplayTagsManager*& Manager = ManagerInstance();
	if (!Manager)
	{
		// The pointer is stored before the tables are read, so a Get() made during the read
		// returns this object instead of building another. Garbage collection does not see a plain
		// static pointer, hence AddToRoot.
		Manager = NewObject<UGameplayTagsManager>(GetTransientPackage(), FName(TEXT("GameplayTagsManager")));
		Manager->AddToRoot();
		Manager->EditorRefreshGameplayTagTree();
	}
	return *Manager;
}

FString UGameplayTagsManager::GetTagSourceFilename(FName TagSource)
{
	if (TagSource == DefaultSourceName || TagSource.IsNone()) { return FPaths::ConvertRelativePathToFull(FPaths::ProjectConfigDir() / TEXT("DefaultGameplayTags.ini")); }
	return FPaths::ConvertRelativePathToFull(FPaths::ProjectConfigDir() / TEXT("Tags") / TagSource.ToString());
}

void UGameplayTagsManager::AddTag(const FString& TagName, const FString& Comment, FName Source, bool bRestricted, bool bAllowNonRestrictedChildren)
{
	const FString Trimmed = TagName.TrimStartAndEnd();
	if (!IsValidGameplayTagString(Trimmed))
	{
		UE_LOG(LogGameplayTags, Warning, TEXT("Skipping the gameplay tag '%s' of %s: it is not a valid tag"), *TagName, *Source.ToString());
		return;
	}
	const FName Name(*Trimmed);
	// This reference must not be used once the parent loop starts, because adding to the map can
	// move its entries.
	FTagEntry& Entry = Tags.FindOrAdd(Name);
	if (!Order.Contains(Name)) { Order.Add(Name); }
	// The first row that names a tag wins, and later rows for it change nothing. An entry made
	// only as a parent is not explicit yet: if "A.B" is read before "A", the row for "A" still
	// fills in its comment and source, and "A" keeps its place in Order.
	if (!Entry.bExplicit)
	{
		Entry.bExplicit = true;
		Entry.DevComment = Comment;
		Entry.Source = Source;
		Entry.bRestricted = bRestricted;
		Entry.bAllowNonRestrictedChildren = bAllowNonRestrictedChildren;
	}
	// Every parent of a tag is a tag of the project too.
	for (FGameplayTag Parent = FGameplayTag::FromName(Name).RequestDirectParent(); Parent.IsValid(); Parent = Parent.RequestDirectParent())
	{
		// Implied parents keep the default entry, with no comment or source, and follow the child:
		// "A.B.C" alone gives the order "A.B.C", "A.B", "A".
		if (!Tags.Contains(Parent.GetTagName()))
		{
			Tags.Add(Parent.GetTagName(), FTagEntry());
			Order.Add(Parent.GetTagName());
		}
	}
}

void UGameplayTagsManager::EditorRefreshGameplayTagTree()
{
	Tags.Reset();
	Order.Reset();
	Sources.Reset();

	const FString DefaultFile = GetTagSourceFilename(DefaultSourceName);
	UGameplayTagsSettings* Settings = NewObject<UGameplayTagsSettings>(GetTransientPackage());
	if (IFileManager::Get().FileExists(*DefaultFile))
	{
		// Drops the cached copy of the file, so that a refresh sees edits made on disk since the
		// last read.
		GConfig->Flush(true, DefaultFile);
		Settings->LoadConfig(nullptr, *DefaultFile);
	}
	Sources.Add(DefaultSourceName);
	// With the import off the table stays empty, but the default source is still listed and the
	// delegate still fires.
	if (Settings->ImportTagsFromConfig)
	{
		for (const FGameplayTagTableRow& Row : Settings->GameplayTagList) { AddTag(Row.Tag.ToString(), Row.DevComment, DefaultSourceName, false, true); }

		TArray<FString> Files;
		IFileManager::Get().FindFiles(Files, *(FPaths::ProjectConfigDir() / TEXT("Tags") / TEXT("*.ini")), true, false);
		// Since the first row for a tag wins, the file order decides whose comment and source are
		// kept; sorting makes that order repeatable.
		Files.Sort();
		for (const FString& File : Files)
		{
			const FName Source(*FPaths::GetCleanFilename(File));
			const FString Path = GetTagSourceFilename(Source);
			GConfig->Flush(true, Path);
			UGameplayTagsList* List = NewObject<UGameplayTagsList>(GetTransientPackage());
			List->LoadConfig(nullptr, *Path);
			URestrictedGameplayTagsList* Restricted = NewObject<URestrictedGameplayTagsList>(GetTransientPackage());
			Restricted->LoadConfig(nullptr, *Path);
			Sources.AddUnique(Source);
			// Plain rows go in before restricted ones, so a tag in both lists of a file stays
			// unrestricted.
			for (const FGameplayTagTableRow& Row : List->GameplayTagList) { AddTag(Row.Tag.ToString(), Row.DevComment, Source, false, true); }
			for (const FRestrictedGameplayTagTableRow& Row : Restricted->RestrictedGameplayTagList)
			{
				AddTag(Row.Tag.ToString(), Row.DevComment, Source, true, Row.bAllowNonRestrictedChildren);
			}
			List->MarkAsGarbage();
			Restricted->MarkAsGarbage();
		}
	}
	Settings->MarkAsGarbage();
	OnEditorRefreshGameplayTagTree.Broadcast();
}

// Names compare without regard to case, so the map finds the tag but cannot tell its spelling; the
// walk through Order does. A None name gives the empty tag without a log entry.
FGameplayTag UGameplayTagsManager::RequestGameplayTag(FName TagName, bool ErrorIfNotFound) const
{
	if (!TagName.IsNone() && Tags.Contains(TagName))
	{
		// The table's own spelling, whatever case was asked for.
		for (const FName& Known : Order)
		{
			if (Known == TagName) { return FGameplayTag::FromName(Known); }
		}
	}
	if (ErrorIfNotFound && !TagName.IsNone()) { UE_LOG(LogGameplayTags, Error, TEXT("Requested gameplay tag %s was not found"), *TagName.ToString()); }
	return FGameplayTag();
}

bool UGameplayTagsManager::IsValidGameplayTagString(const FString& TagString, FText* OutError, FString* OutFixedString) const
{
	// Fills whichever outputs the caller passed and returns false. On success neither output is
	// touched.
	auto Fail = [&](const FString& Reason) {
		if (OutError) { *OutError = FText::FromString(Reason); }
		if (OutFixedString)
		{
			FString Fixed = TagString.TrimStartAndEnd();
			while (Fixed.StartsWith(TEXT("."))) { Fixed.RightChopInline(1); }
			while (Fixed.EndsWith(TEXT("."))) { Fixed.LeftChopInline(1); }
			// One pass can leave new pairs, so it repeats: "A....B" becomes "A..B", then "A.B".
			while (Fixed.Contains(TEXT(".."))) { Fixed.ReplaceInline(TEXT(".."), TEXT(".")); }
			FString Clean;
			for (const TCHAR Char : Fixed) { Clean.AppendChar(FChar::IsControl(Char) || FCString::Strchr(TEXT("\"',"), Char) ? TEXT('_') : Char); }
			*OutFixedString = Clean;
		}
		return false;
	};
	if (TagString.IsEmpty()) { return Fail(TEXT("Tag is empty")); }
	// Reading the first and last characters relies on the empty check above.
	if (FChar::IsWhitespace(TagString[0]) || FChar::IsWhitespace(TagString[TagString.Len() - 1])) { return Fail(TEXT("Tag begins or ends with white space")); }
	if (TagString.StartsWith(TEXT("."))) { return Fail(TEXT("Tag starts with .")); }
	if (TagString.EndsWith(TEXT("."))) { return Fail(TEXT("Tag ends with .")); }
	if (TagString.Contains(TEXT(".."))) { return Fail(TEXT("Tag has an empty part (..)")); }
	const FString Invalid = GetDefault<UGameplayTagsSettings>()->InvalidTagCharacters;
	for (const TCHAR Char : TagString)
	{
		if (FChar::IsControl(Char) || Invalid.Contains(FString::Chr(Char)))
		{
			return Fail(FString::Printf(TEXT("Tag has the character '%c', which tags may not hold"), Char));
		}
	}
	return true;
}

// Adds to what the container already holds; it is not cleared first.
void UGameplayTagsManager::RequestAllGameplayTags(FGameplayTagContainer& TagContainer, bool OnlyIncludeDictionaryTags) const
{
	for (const FName& Name : Order)
	{
		if (!OnlyIncludeDictionaryTags || Tags.FindChecked(Name).bExplicit) { TagContainer.AddTag(FGameplayTag::FromName(Name)); }
	}
}

// The result starts with the tag itself and comes from its name alone, whether or not the table
// has it.
FGameplayTagContainer UGameplayTagsManager::RequestGameplayTagParents(const FGameplayTag& GameplayTag) const
{
	return GameplayTag.GetGameplayTagParents();
}

FGameplayTagContainer UGameplayTagsManager::RequestGameplayTagChildren(const FGameplayTag& GameplayTag) const
{
	FGameplayTagContainer Children;
	for (const FName& Name : Order)
	{
		const FGameplayTag Tag = FGameplayTag::FromName(Name);
		// MatchesTag is true for the tag itself, so that is excluded first. Tags at any depth
		// beneath it count, and an empty tag has no children.
		if (Tag != GameplayTag && Tag.MatchesTag(GameplayTag)) { Children.AddTag(Tag); }
	}
	return Children;
}

// An implied parent also returns true, with an empty comment, a None source and bOutIsTagExplicit
// false. When the result is false the outputs are left as they were.
bool UGameplayTagsManager::GetTagEditorData(FName TagName, FString& OutComment, FName& OutTagSource, bool& bOutIsTagExplicit, bool& bOutIsRestrictedTag,
	bool& bOutAllowNonRestrictedChildren) const
{
	const FTagEntry* Entry = Tags.Find(TagName);
	if (!Entry) { return false; }
	OutComment = Entry->DevComment;
	OutTagSource = Entry->Source;
	bOutIsTagExplicit = Entry->bExplicit;
	bOutIsRestrictedTag = Entry->bRestricted;
	bOutAllowNonRestrictedChildren = Entry->bAllowNonRestrictedChildren;
	return true;
}

TArray<FName> UGameplayTagsManager::GetTagSourceNames() const
{
	return Sources;
}

// The module

namespace
{
	// Holds no state: tag requests made through the module interface go straight to the manager.
	class FGameplayTagsModule final : public IGameplayTagsModule
	{
	};
}

IMPLEMENT_MODULE(FGameplayTagsModule, GameplayTags)

IGameplayTagsModule& IGameplayTagsModule::Get()
{
	// Loads the module if needed, whereas IsAvailable only asks whether it is loaded.
	return FModuleManager::LoadModuleChecked<IGameplayTagsModule>(TEXT("GameplayTags"));
}

bool IGameplayTagsModule::IsAvailable()
{
	return FModuleManager::Get().IsModuleLoaded(TEXT("GameplayTags"));
}

FGameplayTag IGameplayTagsModule::RequestGameplayTag(FName InTagName, bool ErrorIfNotFound)
{
	return UGameplayTagsManager::Get().RequestGameplayTag(InTagName, ErrorIfNotFound);
}
