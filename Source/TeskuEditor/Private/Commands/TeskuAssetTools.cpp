// The registration of the asset tools, the content root, and list_assets: the registry's records
// under a folder, filtered by class, name and tags, in package-name order.
#include "Commands/TeskuAssetToolOps.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "Settings/TeskuProjectSettings.h"
#include "UObject/Class.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::AssetTools
{
	const TCHAR* const Group = TEXT("unreal.assets");

	// Pairs a parameter's name with its schema in the order FTeskuSchema::Object takes them, so
	// the tables below stay one line per parameter.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	// The callers set the largest count: 500 for save_assets and 200 for delete_assets.
	TSharedPtr<FJsonObject> ContentPaths(int32 MaxCount)
	{
		return FTeskuSchema::Array(FTeskuSchema::String(FString(), 1), TEXT("content paths"), 1, MaxCount);
	}

	using FListed = FTeskuRegistryTagIndex::FHeld;

	/** Keeps the records in the filter's folders (recursive) and classes (derived ones included when asked). */
	void KeepInFilter(TArray<FListed>& Records, const FARFilter& Filter)
	{
		// Only needed for records found through the tag index, which is asked by tag alone; a
		// plain registry query applies the same filter itself. Derived classes are resolved once
		// here, so each record costs only a set lookup.
		TSet<FTopLevelAssetPath> Classes;
		if (Filter.bRecursiveClasses) { IAssetRegistry::GetChecked().GetDerivedClassNames(Filter.ClassPaths, TSet<FTopLevelAssetPath>(), Classes); }
		else { Classes.Append(Filter.ClassPaths); }
		TArray<FString> Folders;
		for (const FName& Path : Filter.PackagePaths) { Folders.Add(Path.ToString()); }
		// Many records share a package folder: each folder is looked at once.
		TMap<FName, bool> FolderTaken;
		Records.RemoveAll([&](const FListed& Record)
		{
			// An empty set means no class filter, not that no class is accepted. The folder list
			// below follows the same rule.
			if (!Classes.IsEmpty() && !Classes.Contains(Record.Data->AssetClassPath)) { return true; }
			if (Folders.IsEmpty()) { return false; }
			// Find returns null for a folder not met yet, so a remembered "no" is told apart from
			// an unknown one.
			if (const bool* bTaken = FolderTaken.Find(Record.Data->PackagePath)) { return !*bTaken; }
			const FString PackagePath = Record.Data->PackagePath.ToString();
			const bool bTaken = Folders.ContainsByPredicate([&PackagePath](const FString& Folder) { return FTeskuRegistryTagIndex::IsInFolder(PackagePath, Folder); });
			FolderTaken.Add(Record.Data->PackagePath, bTaken);
			return !bTaken;
		});
	}

	/** Makes the entries of one answer; what many entries share (tag names, class names) is read once. */
	class FEntryWriter
	{
	public:
		TSharedPtr<FJsonObject> Entry(const FAssetData& Asset)
		{
			static const FString NameField(TEXT("name"));
			static const FString PathField(TEXT("asset_path"));
			static const FString ClassField(TEXT("class"));
			static const FString TeskuField(TEXT("tesku"));
			TSharedPtr<FJsonObject> Json = MakeShared<FJsonObject>();
			// Room for the four possible fields: name, asset_path, class and tesku.
			Json->Values.Reserve(4);
			Json->Values.Add(NameField, MakeShared<FJsonValueString>(Asset.AssetName.ToString()));
			Json->Values.Add(PathField, MakeShared<FJsonValueString>(Asset.GetObjectPathString()));
			Json->Values.Add(ClassField, ClassValue(Asset.AssetClassPath.GetAssetName()));
			TSharedPtr<FJsonObject> Tesku;
			for (const auto& Tag : Asset.TagsAndValues)
			{
				// The reference points into the TeskuNames map, which may move its contents when
				// it grows. It is used up before the next tag is looked up, and must not be kept
				// longer than that.
				const FString& Key = TeskuName(Tag.Key);
				if (Key.IsEmpty()) { continue; }
				if (!Tesku.IsValid())
				{
					// Made at the first matching tag, so an asset without any has no "tesku" field
					// at all rather than an empty object.
					Tesku = MakeShared<FJsonObject>();
					Tesku->Values.Reserve(Asset.TagsAndValues.Num());
				}
				Tesku->Values.Add(Key, MakeShared<FJsonValueString>(Tag.Value.AsString()));
			}
			if (Tesku.IsValid()) { Json->Values.Add(TeskuField, MakeShared<FJsonValueObject>(Tesku)); }
			return Json;
		}

	private:
		/** The tag's name when it starts "Tesku" (without case), else empty. */
		const FString& TeskuName(FName Tag)
		{
			// Names that do not match are remembered too, as empty strings, so a tag shared by
			// thousands of records is converted and tested once.
			if (const FString* Known = TeskuNames.Find(Tag)) { return *Known; }
			FString Name = Tag.ToString();
			if (!Name.StartsWith(TEXT("Tesku"), ESearchCase::IgnoreCase)) { Name.Empty(); }
			return TeskuNames.Add(Tag, MoveTemp(Name));
		}

		/** A string value never changes, so one serves every entry of the same class. */
		TSharedPtr<FJsonValue> ClassValue(FName Class)
		{
			if (const TSharedPtr<FJsonValue>* Known = ClassValues.Find(Class)) { return *Known; }
			// Entries share this value by pointer, so it must not be changed after it has been
			// handed out.
			return ClassValues.Add(Class, MakeShared<FJsonValueString>(Class.ToString()));
		}

		// Both maps live as long as the writer. ListAssets keeps one writer for its whole answer,
		// which is what makes them pay off.
		TMap<FName, FString> TeskuNames;
		TMap<FName, TSharedPtr<FJsonValue>> ClassValues;
	};

	/** The wanted value of each tag, in the order given; false (with the offending name) for a value without a text reading. */
	bool ReadTagFilter(const TSharedPtr<FJsonObject>& Tags, TArray<TPair<FName, FString>>& OutFilter, FString& OutBadName)
	{
		// No tags object is a valid request and leaves the filter empty.
		if (!Tags.IsValid()) { return true; }
		for (const auto& Field : Tags->Values)
		{
			FString Wanted;
			// Numbers and booleans have a text reading and pass: true becomes "true". Arrays,
			// objects and null do not; the first of these stops the reading, and its name goes
			// into the error.
			if (!Field.Value.IsValid() || !Field.Value->TryGetString(Wanted))
			{
				OutBadName = Field.Key;
				return false;
			}
			OutFilter.Emplace(FName(*Field.Key), Wanted);
		}
		return true;
	}
}

void RegisterAssetTools()
{
	using namespace Tesku::Private::AssetTools;
	// The defaults in these descriptions are only text; the handlers apply the real ones, here
	// /Game and 500 in ListAssets. Change both together.
	FTeskuCommandBuilder(TEXT("list_assets"))
		.Group(Group)
		.Desc(TEXT("Assets in the Content Browser (Asset Registry) under path (default /Game, recursive): filter by classes (short names, subclasses included), a name substring, registry tags {tag: value} (\"*\" = has the tag; e.g. {\"TeskuCategory\": \"chair\"}), or Tesku assets only. Tesku tags come back under tesku."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("path"), FTeskuSchema::String(TEXT("content folder, default /Game"))),
				Prop(TEXT("classes"), FTeskuSchema::StringArray(TEXT("e.g. StaticMesh, MaterialInstanceConstant, Texture2D"))),
				Prop(TEXT("name_contains"), FTeskuSchema::String(FString())),
				Prop(TEXT("tags"), FTeskuSchema::AnyObject(TEXT("{tag: value}; TeskuAssetId, TeskuProject, TeskuCategory, TeskuMaterials, TeskuMinted, TeskuSimReady, TeskuTags"))),
				Prop(TEXT("tesku_only"), FTeskuSchema::Bool(TEXT("only assets with a TeskuAssetId tag"))),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("default 500"), 1, 5000)),
			},
			{}))
		.Handler(&TeskuAssetTools::ListAssets)
		.Register();
	// No parameter is marked as required, because either one is enough; SaveAssets rejects a call
	// that has neither.
	FTeskuCommandBuilder(TEXT("save_assets"))
		.Group(Group)
		.Desc(TEXT("Save assets to disk: asset_paths, or all_tesku for every unsaved asset under the Tesku content root."))
		.Params(FTeskuSchema::Object({Prop(TEXT("asset_paths"), ContentPaths(500)), Prop(TEXT("all_tesku"), FTeskuSchema::Bool(FString()))}, {}))
		.Handler(&TeskuAssetTools::SaveAssets)
		.Register();
	FTeskuCommandBuilder(TEXT("delete_assets"))
		.Group(Group)
		.Desc(TEXT("Delete assets from the project (not undoable). Refuses when another asset or an actor in the open level still uses one, unless force (local only)."))
		.Params(FTeskuSchema::Object({Prop(TEXT("asset_paths"), ContentPaths(200)), Prop(TEXT("force"), FTeskuSchema::Bool(TEXT("delete even when referenced")))},
			{TEXT("asset_paths")}))
		.Handler(&TeskuAssetTools::DeleteAssets)
		.Register();
	// Takes a path on this machine's disk, and is the one command of the four registered as local
	// only.
	FTeskuCommandBuilder(TEXT("import_file"))
		.Group(Group)
		.Desc(TEXT("Import a file from disk (FBX, glTF/GLB, OBJ, USD, textures...) into destination (default /Game/Imported) with Unreal's automated importer. Replaces existing assets of the same name."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("path"), FTeskuSchema::String(TEXT("file on disk"), 1)),
				Prop(TEXT("destination"), FTeskuSchema::String(TEXT("content folder, default /Game/Imported"))),
			},
			{TEXT("path")}))
		.Handler(&TeskuAssetTools::ImportFile)
		.LocalOnly(true)
		.Register();
}

// Read from the project settings at each call, so nothing here has to be refreshed when the
// setting changes.
FString TeskuCommands::GetTeskuContentRoot()
{
	return UTeskuProjectSettings::Get().ImportContentRoot();
}

// Uses a fresh writer for a single record, so nothing is remembered between calls. It gives the
// same entry as ListAssets because both go through Entry.
TSharedPtr<FJsonObject> TeskuAssetTools::AssetDataToJson(const FAssetData& Asset)
{
	return Tesku::Private::AssetTools::FEntryWriter().Entry(Asset);
}

// Forwards to the index's own comparison, so there is one matching rule to maintain.
bool TeskuAssetTools::TagValueMatches(const FString& Stored, const FString& Wanted)
{
	return FTeskuRegistryTagIndex::ValueMatches(Stored, Wanted);
}

// Gathers candidates by one of two routes, a registry scan or the tag index, and brings both into
// the same list form. Name filter, ordering and limit then work the same way for either.
FTeskuCommandResult TeskuAssetTools::ListAssets(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::AssetTools;
	FString Path = FTeskuParams::Str(Params, TEXT("path"), TEXT("/Game"));
	// Turns "/Game/" into "/Game", the form in which the registry stores folder paths.
	Path.RemoveFromEnd(TEXT("/"));
	if (!TeskuCommands::IsSafeContentPath(Path))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is not a content folder like /Game/Tesku."), *Path)));
	}
	FARFilter Filter;
	Filter.PackagePaths.Add(FName(*Path));
	Filter.bRecursivePaths = true;
	for (const FString& ClassName : FTeskuParams::Strings(Params, TEXT("classes")))
	{
		// Finds a class by its short name among those in memory. An unknown name is an error
		// rather than an empty result, so a misspelling is not mistaken for a folder without such
		// assets.
		UClass* Class = FindFirstObject<UClass>(*ClassName, EFindFirstObjectOptions::EnsureIfAmbiguous);
		if (!Class) { return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("Unknown asset class '%s'."), *ClassName))); }
		Filter.ClassPaths.Add(FTopLevelAssetPath(Class));
	}
	Filter.bRecursiveClasses = Filter.ClassPaths.Num() > 0;

	TArray<TPair<FName, FString>> TagFilter;
	FString BadTag;
	if (!ReadTagFilter(FTeskuParams::Obj(Params, TEXT("tags")), TagFilter, BadTag))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("tags.%s must be a string."), *BadTag)));
	}
	// Expressed as one more tag to match, so setting it also takes the request through the tag
	// index, even when no tags were given.
	if (FTeskuParams::Bool(Params, TEXT("tesku_only"), false)) { TagFilter.Emplace(FName(TEXT("TeskuAssetId")), TEXT("*")); }
	const FString NameContains = FTeskuParams::Str(Params, TEXT("name_contains"), FString());
	const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), 500);

	// With tags, the index names the few records that carry them; the other filters are applied to those.
	// The records are read in place; only the entries of the answer are made.
	TArray<FAssetData> Scanned;
	// The records in Listed point into Scanned and into these strings, so both arrays must outlive
	// Listed and stay unchanged once it is filled.
	TArray<FString> ScannedKeys;
	TArray<FListed> Listed;
	bool bKnownInOrder = false;
	if (TagFilter.IsEmpty())
	{
		IAssetRegistry::GetChecked().GetAssets(Filter, Scanned, true);
		ScannedKeys.Reserve(Scanned.Num());
		// Lower-case package names, made once per record as sort keys instead of at each
		// comparison. This loop finishes before the next one takes pointers into the array.
		for (const FAssetData& Record : Scanned) { ScannedKeys.Add(Record.PackageName.ToString().ToLower()); }
		Listed.Reserve(Scanned.Num());
		for (int32 Index = 0; Index < Scanned.Num(); ++Index) { Listed.Add({&Scanned[Index], *ScannedKeys[Index], ScannedKeys[Index].Len()}); }
	}
	else
	{
		// If bKnownInOrder comes back true, the order check further down is skipped.
		Listed = FTeskuRegistryTagIndex::Get().FindHeld(TagFilter, bKnownInOrder);
		// The index was asked by tags alone, so folder and class are applied here.
		KeepInFilter(Listed, Filter);
	}
	if (!NameContains.IsEmpty())
	{
		// Tests the asset's name only, not its folder: "chair" keeps SM_Chair_01 but not a lamp
		// stored in /Game/Chairs.
		Listed.RemoveAll([&NameContains](const FListed& Record) { return !Record.Data->AssetName.ToString().Contains(NameContains, ESearchCase::IgnoreCase); });
	}
	// The registry's object-path order is most often package order already; dropping records keeps it so.
	bool bInOrder = true;
	// Compares each record with the one before and stops at the first pair out of order: for
	// packages a, c, b it stops at b and a sort follows. Equal packages count as ordered. When the
	// order is already known, the loop does not run and no sort is done.
	for (int32 Index = 1; Index < Listed.Num() && bInOrder && !bKnownInOrder; ++Index) { bInOrder = !FTeskuRegistryTagIndex::PackageBefore(Listed[Index], Listed[Index - 1]); }
	// Stable, so several assets in one package keep the order they arrived in.
	if (!bInOrder) { Listed.StableSort([](const FListed& A, const FListed& B) { return FTeskuRegistryTagIndex::PackageBefore(A, B); }); }

	// Counted after all filters but before the limit. With 1200 matches and a limit of 500, the
	// answer has count 500, total 1200 and truncated true.
	const int32 Total = Listed.Num();
	TArray<TSharedPtr<FJsonValue>> Entries;
	// The clamp reserves no more than there are records and keeps a negative limit from reaching
	// Reserve.
	Entries.Reserve(FMath::Clamp(Limit, 0, Total));
	FEntryWriter Writer;
	// JSON is built only for records within the limit, so a broad search with a small limit stays
	// cheap. Sorting has to come first, or the limit would cut an arbitrary part of the list.
	for (int32 Index = 0; Index < Total && Entries.Num() < Limit; ++Index) { Entries.Add(MakeShared<FJsonValueObject>(Writer.Entry(*Listed[Index].Data))); }
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetArrayField(TEXT("assets"), Entries);
	Result->SetNumberField(TEXT("count"), Entries.Num());
	Result->SetNumberField(TEXT("total"), Total);
	Result->SetBoolField(TEXT("truncated"), Entries.Num() < Total);
	return MakeValue(Result);
}
