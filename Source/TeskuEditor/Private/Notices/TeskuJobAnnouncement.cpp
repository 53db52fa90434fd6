/*
 * Turns a group of finished jobs into one message for the user, with the assets and actors it
 * concerns. BuildJobAnnouncement takes the kind and status from the first job, so a group has to
 * be uniform in both. A failed group gets a failure text at once; for a succeeded one, ReadResult
 * runs over each job's result JSON and gathers names, paths and failure counts in one shared
 * FReading. The message is then worded by kind from what was gathered. A group with another
 * status, or with nothing gathered, yields no announcement.
 */
#include "Notices/TeskuJobAnnouncement.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "TeskuJsonRead.h"

#define LOCTEXT_NAMESPACE "TeskuJobToasts"

namespace Tesku::Private::JobAnnouncement
{
	// FString equality ignores case, so AddUnique keeps one spelling: the first.
	void AddName(TArray<FString>& List, const FString& Value)
	{
		// Empty values stop here, so callers pass on whatever they read without testing it first.
		if (!Value.IsEmpty()) { List.AddUnique(Value); }
	}

	// A key of another type reads as missing, so a number never turns into a name or a path.
	void AddStrings(TArray<FString>& List, const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		for (const FString& Value : TeskuJsonRead::Strings(Object, Key)) { AddName(List, Value); }
	}

	// The entry's display_name wins; without one the name is derived from the path under PathKey.
	// When both are missing the result is empty, and AddName drops it.
	FString LabelOr(const TSharedPtr<FJsonObject>& Entry, const TCHAR* PathKey)
	{
		const FString DisplayName = TeskuJsonRead::String(Entry, TEXT("display_name"));
		return DisplayName.IsEmpty() ? DisplayNameFromAssetPath(TeskuJsonRead::String(Entry, PathKey)) : DisplayName;
	}

	// Filled across all jobs of a group, so names and paths that repeat between jobs are kept
	// once. FailedCount counts the parts that failed inside jobs which themselves succeeded.
	struct FReading
	{
		FTeskuJobAnnouncement Announcement;
		TArray<FString> Names;
		int32 FailedCount = 0;
	};

	void ReadImportEntry(FReading& Reading, const TSharedPtr<FJsonObject>& Entry)
	{
		AddName(Reading.Names, LabelOr(Entry, TEXT("asset_path")));
		// An entry may give a list, a single path or both; a single path that is already in the
		// list is not added twice.
		AddStrings(Reading.Announcement.AssetPaths, Entry, TEXT("asset_paths"));
		AddName(Reading.Announcement.AssetPaths, TeskuJsonRead::String(Entry, TEXT("asset_path")));
		AddStrings(Reading.Announcement.ActorPaths, Entry, TEXT("actor_paths"));
	}

	// Appends one job's result to the reading and resets nothing, so it can run once per job. Each
	// kind has its own JSON shape; the last branch takes the two material kinds and any kind not
	// named above it.
	void ReadResult(FReading& Reading, const FString& Kind, const TSharedPtr<FJsonObject>& Result)
	{
		FTeskuJobAnnouncement& Out = Reading.Announcement;
		if (Kind == TEXT("import_assets"))
		{
			for (const TSharedPtr<FJsonObject>& Entry : TeskuJsonRead::Objects(Result, TEXT("imported"))) { ReadImportEntry(Reading, Entry); }
			for (const TSharedPtr<FJsonObject>& Material : TeskuJsonRead::Objects(Result, TEXT("materials")))
			{
				FString Label = TeskuJsonRead::String(Material, TEXT("display_name"));
				// Falls from display_name to name and then to the name inside the material path,
				// so a material is left unnamed only when all three are empty.
				if (Label.IsEmpty()) { Label = TeskuJsonRead::String(Material, TEXT("name")); }
				if (Label.IsEmpty()) { Label = DisplayNameFromAssetPath(TeskuJsonRead::String(Material, TEXT("material_path"))); }
				AddName(Reading.Names, Label);
				AddName(Out.AssetPaths, TeskuJsonRead::String(Material, TEXT("material_path")));
			}
			// Failed imports are only counted: the message gives their number and sends the user
			// to the Jobs tab.
			Reading.FailedCount += TeskuJsonRead::Objects(Result, TEXT("failed")).Num();
		}
		else if (Kind == TEXT("create_3d_asset"))
		{
			const FString AssetPath = TeskuJsonRead::String(Result, TEXT("asset_path"));
			// The nested import object names the asset when it is there; otherwise the name comes
			// from the asset path. The path itself is added below in both cases.
			if (const TSharedPtr<FJsonObject> Import = TeskuJsonRead::ObjectField(Result, TEXT("import"))) { ReadImportEntry(Reading, Import); }
			else { AddName(Reading.Names, DisplayNameFromAssetPath(AssetPath)); }
			AddName(Out.AssetPaths, AssetPath);
		}
		else if (Kind == TEXT("retexture"))
		{
			AddName(Reading.Names, TeskuJsonRead::String(Result, TEXT("object")));
			if (const TSharedPtr<FJsonObject> Target = TeskuJsonRead::ObjectField(Result, TEXT("target")))
			{
				AddName(Out.AssetPaths, TeskuJsonRead::String(Target, TEXT("asset_path")));
				AddName(Out.ActorPaths, TeskuJsonRead::String(Target, TEXT("actor_path")));
			}
		}
		else if (Kind == TEXT("generate_pbr"))
		{
			for (const TSharedPtr<FJsonObject>& Item : TeskuJsonRead::Objects(Result, TEXT("items")))
			{
				// An item with any other status, or none, counts as failed.
				if (TeskuJsonRead::String(Item, TEXT("status")) == TEXT("DONE"))
				{
					AddName(Reading.Names, TeskuJsonRead::String(Item, TEXT("object")));
					AddName(Out.AssetPaths, TeskuJsonRead::String(Item, TEXT("asset_path")));
				}
				else { ++Reading.FailedCount; }
			}
		}
		else
		{
			AddName(Reading.Names, TeskuJsonRead::String(Result, TEXT("material")));
			AddName(Out.AssetPaths, TeskuJsonRead::String(Result, TEXT("material_path")));
			AddStrings(Out.ActorLabels, Result, TEXT("objects"));
		}
	}

	FTeskuJobAnnouncement Failure(const FText& Message)
	{
		FTeskuJobAnnouncement Announcement;
		Announcement.Message = Message;
		Announcement.Kind = 2;
		Announcement.bFailed = true;
		return Announcement;
	}
}

// FString comparison with a literal ignores case, which is what lets any spelling of a kind match
// here and in JobKindTitle.
bool IsAnnouncedJobKind(const FString& Kind)
{
	for (const TCHAR* Announced : {TEXT("import_assets"), TEXT("create_3d_asset"), TEXT("retexture"), TEXT("generate_pbr"),
			 TEXT("image_material"), TEXT("library_material")})
	{
		if (Kind == Announced) { return true; }
	}
	return false;
}

FText JobKindTitle(const FString& Kind)
{
	if (Kind == TEXT("import_assets")) { return LOCTEXT("TitleImport", "Import"); }
	if (Kind == TEXT("create_3d_asset")) { return LOCTEXT("TitleCreate", "Create 3D asset"); }
	if (Kind == TEXT("retexture")) { return LOCTEXT("TitleRetexture", "Retexture"); }
	if (Kind == TEXT("generate_pbr")) { return LOCTEXT("TitlePbr", "Add PBR"); }
	if (Kind == TEXT("image_material")) { return LOCTEXT("TitleImageMaterial", "Material from an image"); }
	return LOCTEXT("TitleLibraryMaterial", "Library material");
}

FString DisplayNameFromAssetPath(const FString& ObjectPath)
{
	// The object's own name: after the sub-object ':' when there is one, else after the package's '.'.
	int32 Delimiter = INDEX_NONE;
	FString Name = ObjectPath;
	// FindChar stops at the first hit, and the '.' is looked for only when there is no ':'. With
	// neither, the whole text stays as the name.
	if (Name.FindChar(TEXT(':'), Delimiter) || Name.FindChar(TEXT('.'), Delimiter)) { Name.RightChopInline(Delimiter + 1); }
	// The prefixes go before the underscores do, since they contain one. SM_ is tried first, so
	// "SM_MI_Oak" loses both and reads "Oak".
	Name.RemoveFromStart(TEXT("SM_"), ESearchCase::IgnoreCase);
	Name.RemoveFromStart(TEXT("MI_"), ESearchCase::IgnoreCase);
	Name.ReplaceInline(TEXT("_"), TEXT(" "), ESearchCase::CaseSensitive);
	return Name;
}

// An empty list also takes the count form, for example "0 assets".
FText MakeNameList(const TArray<FString>& Names, const FText& CountFormat)
{
	if (Names.Num() == 1) { return FText::FromString(Names[0]); }
	return FText::Format(CountFormat, Names.Num());
}

TOptional<FTeskuJobAnnouncement> BuildJobAnnouncement(const TArray<TSharedRef<FTeskuJob>>& Group)
{
	using namespace Tesku::Private::JobAnnouncement;
	if (Group.IsEmpty()) { return {}; }
	const FString& Kind = Group[0]->Kind;
	const ETeskuJobStatus Status = Group[0]->GetStatus();
	if (Status == ETeskuJobStatus::Failed)
	{
		if (Group.Num() == 1)
		{
			return Failure(FText::Format(LOCTEXT("OneFailed", "{0} failed: {1}"), JobKindTitle(Kind), FText::FromString(Group[0]->GetError().Message)));
		}
		return Failure(FText::Format(LOCTEXT("ManyFailed", "{0} failed {1} times. The Jobs tab has the reasons."), JobKindTitle(Kind), Group.Num()));
	}
	if (Status != ETeskuJobStatus::Succeeded) { return {}; }

	FReading Reading;
	for (const TSharedRef<FTeskuJob>& Job : Group)
	{
		// A job without a result is read as an empty object, which adds nothing to the reading.
		const TSharedPtr<FJsonObject> Result = Job->GetResult();
		ReadResult(Reading, Kind, Result.IsValid() ? Result : MakeShared<FJsonObject>());
	}
	FTeskuJobAnnouncement& Out = Reading.Announcement;
	if (Reading.Names.IsEmpty() && Out.AssetPaths.IsEmpty() && Out.ActorPaths.IsEmpty() && Reading.FailedCount == 0) { return {}; }

	// The suffix brings its own leading space because it follows the message's full stop: two
	// imports and one failure read "Imported 2 assets. 1 could not be done: the Jobs tab has the
	// reasons."
	const FText Suffix = Reading.FailedCount > 0
		? FText::Format(LOCTEXT("SomeFailed", " {0} could not be done: the Jobs tab has the reasons."), Reading.FailedCount)
		: FText::GetEmpty();
	if (Kind == TEXT("import_assets"))
	{
		Out.Message = FText::Format(LOCTEXT("Imported", "Imported {0}.{1}"), MakeNameList(Reading.Names, LOCTEXT("Assets", "{0} assets")), Suffix);
	}
	else if (Kind == TEXT("create_3d_asset"))
	{
		Out.Message = FText::Format(LOCTEXT("Created", "Created {0}."), MakeNameList(Reading.Names, LOCTEXT("CreatedAssets", "{0} assets")));
	}
	else if (Kind == TEXT("retexture"))
	{
		const FText Meshes = MakeNameList(Reading.Names, LOCTEXT("Meshes", "{0} meshes"));
		// A group of several runs has several looks: only a single run names its look.
		const FString Look = Group.Num() == 1 ? TeskuJsonRead::String(Group[0]->GetResult(), TEXT("look")) : FString();
		Out.Message = Look.IsEmpty()
			? FText::Format(LOCTEXT("Retextured", "Retextured {0}."), Meshes)
			: FText::Format(LOCTEXT("RetexturedLook", "Retextured {0}: its new look is {1}."), Meshes, FText::FromString(Look));
	}
	else if (Kind == TEXT("generate_pbr"))
	{
		// The job can succeed while none of its meshes did. That is told as a failure, so Kind and
		// bFailed both change from their success defaults.
		if (Reading.Names.IsEmpty())
		{
			Out.Message = FText::Format(LOCTEXT("PbrNone", "Add PBR made no maps: {0} meshes failed. The Jobs tab has the reasons."), Reading.FailedCount);
			Out.Kind = 2;
			Out.bFailed = true;
		}
		else
		{
			Out.Message = FText::Format(LOCTEXT("Pbr", "Added PBR maps to {0}.{1}"), MakeNameList(Reading.Names, LOCTEXT("Meshes", "{0} meshes")), Suffix);
		}
	}
	else
	{
		const FText Materials = MakeNameList(Reading.Names, LOCTEXT("Materials", "{0} materials"));
		if (Out.ActorLabels.IsEmpty()) { Out.Message = FText::Format(LOCTEXT("MaterialMade", "Made the material {0}."), Materials); }
		else
		{
			// A single object is named by its label, several become a number. The labels come from
			// the whole group, each counted once.
			const FText On = Out.ActorLabels.Num() == 1 ? FText::FromString(Out.ActorLabels[0])
														 : FText::Format(LOCTEXT("Objects", "{0} objects"), Out.ActorLabels.Num());
			Out.Message = FText::Format(LOCTEXT("MaterialOn", "Made the material {0} and put it on {1}."), Materials, On);
		}
	}
	return Out;
}

#undef LOCTEXT_NAMESPACE
