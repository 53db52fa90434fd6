/*
 * Decides where an import goes and whether it creates, replaces or reuses meshes. The decisions
 * pass through the shared import context: ResolveReimportTarget may set the mesh to replace and
 * fill in options from its record, ResolveNames turns these into name, folder and object path or
 * finds a look's holder, and FindReusable then searches with the results. They have to run in that
 * order, with the package info already in the context. ReplacedMeshFor answers later, for each
 * final mesh name, which existing mesh is to be overwritten.
 */
#include "TeskuImportRules.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuImportPipeline.h"
#include "Misc/PackageName.h"
#include "Templates/Casts.h"
#include "TeskuAssetPackages.h"
#include "TeskuAssetUserData.h"
#include "TeskuImportContext.h"
#include "TeskuImportReuse.h"
#include "TeskuStageImportBackend.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::TeskuImportRules
{
	// An empty string can mean no subsystem, no object or no such tag; callers treat these alike
	// as untagged.
	FString MetadataTag(UObject* Object, const TCHAR* Tag)
	{
		UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
		return Assets && Object ? Assets->GetMetadataTag(Object, Tag) : FString();
	}

	// What the caller set wins; a recorded value only fills a gap.
	void FillEmpty(FString& Option, const FString& Value)
	{
		if (Option.IsEmpty()) { Option = Value; }
	}
}

bool FTeskuImportRules::IsAssemblyPackage(const FTeskuImportContext& Context)
{
	return FTeskuStageImportBackend::IsAssemblyOrGroupKind(Context.Info.RootKind);
}

TValueOrError<void, FTeskuError> FTeskuImportRules::CheckImportRoot(const FString& Root)
{
	// Outside text picks the root: it must name a writable content folder, never a path that climbs out.
	TArray<FString> Segments;
	// Empty segments are kept so that they can be refused: "/Game//Props" and "/Game/Props/" both
	// fail. The leading slash makes segment 0 empty, which is why the loop starts at 1.
	Root.ParseIntoArray(Segments, TEXT("/"), false);
	bool bSegmentsSound = Root.StartsWith(TEXT("/")) && Segments.Num() >= 2;
	for (int32 Index = 1; Index < Segments.Num(); ++Index)
	{
		if (Segments[Index].IsEmpty() || Segments[Index] == TEXT(".") || Segments[Index] == TEXT("..")) { bSegmentsSound = false; }
	}
	// For "/Game/Props" the mount is "/Game". /Temp is refused by name. The slash added to the
	// root lets a bare mount match its registered root, which ends in a slash.
	const FString Mount = bSegmentsSound ? TEXT("/") + Segments[1] : FString();
	const bool bWritable = bSegmentsSound && !Mount.Equals(TEXT("/Temp"), ESearchCase::IgnoreCase) && !FPackageName::IsReadOnlyPath(Root + TEXT("/"));
	// The false argument leaves out the read-only roots here too.
	if (!bWritable || !FPackageName::IsValidLongPackageName(Root, false))
	{
		return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("The import root %s is not a content folder the project can write to."), *Root)));
	}
	return MakeValue();
}

// Without an id no name counts as taken, so ResolveNames keeps the plain name. An asset at that
// path with no Tesku id does count as another one, since its empty tag differs from the id.
bool FTeskuImportRules::IsNameTakenByOtherAsset(const FString& Folder, const FString& Name, const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return false; }
	const FString Path = FTeskuAssetPackages::MakeObjectPath(Folder, TEXT("SM_") + Name);
	const FAssetData Asset = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Path));
	if (!Asset.IsValid()) { return false; }
	return !Asset.GetTagValueRef(TEXT("TeskuAssetId")).Equals(AssetId, ESearchCase::IgnoreCase);
}

UStaticMesh* FTeskuImportRules::FindStaticMeshInFolder(const FString& Folder, const FString& Name)
{
	const FString PackageName = FTeskuAssetPackages::JoinPackagePath(Folder, Name);
	// Looks in memory first, because a package made in this session may not be on disk yet.
	UPackage* Package = FindPackage(nullptr, *PackageName);
	if (!Package && FPackageName::DoesPackageExist(PackageName)) { Package = LoadPackage(nullptr, *PackageName, LOAD_None); }
	if (!Package) { return nullptr; }
	// A package can be in memory only in part; loading it fully lets the object search below find
	// the mesh.
	Package->FullyLoad();
	UStaticMesh* Mesh = Cast<UStaticMesh>(StaticFindObject(UStaticMesh::StaticClass(), Package, *Name));
	return IsValid(Mesh) ? Mesh : nullptr;
}

TValueOrError<void, FTeskuError> FTeskuImportRules::ResolveReimportTarget(FTeskuImportContext& Context)
{
	using namespace Tesku::Private::TeskuImportRules;
	FTeskuImportOptions& Opts = Context.Opts;
	if (!Opts.bReimportExisting) { return MakeValue(); }
	FString Path = Opts.ReimportTarget;
	// An explicit target comes before the id; the lookup by id is used only when no target was
	// given.
	if (Path.IsEmpty() && !Opts.AssetId.IsEmpty()) { Path = FTeskuImportPipeline::FindImportedAsset(Opts.AssetId); }
	UStaticMesh* Mesh = Path.IsEmpty() ? nullptr : Cast<UStaticMesh>(StaticLoadObject(UStaticMesh::StaticClass(), nullptr, *Path));
	if (!Mesh)
	{
		// A named target that does not load is an error, while an id that finds nothing simply
		// goes on as a first import.
		if (!Opts.ReimportTarget.IsEmpty())
		{
			return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("No Static Mesh at %s to re-import into."), *Opts.ReimportTarget)));
		}
		return MakeValue();
	}
	const FString EntityTag = MetadataTag(Mesh, TEXT("TeskuEntity"));
	// An entity mesh found by id does not stand for the whole package.
	if (Opts.ReimportTarget.IsEmpty() && !EntityTag.IsEmpty() && !Opts.bKeepParts && !IsAssemblyPackage(Context)) { return MakeValue(); }
	Context.ReimportMesh = Mesh;
	Context.EntityTag = EntityTag;
	// A target chosen by path may come without ids, so its record supplies them and the
	// re-imported mesh keeps its identity and lineage.
	if (const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>())
	{
		FillEmpty(Opts.AssetId, Record->AssetId);
		FillEmpty(Opts.ProjectId, Record->ProjectId);
		FillEmpty(Opts.ProjectName, Record->ProjectName);
		FillEmpty(Opts.GraphId, Record->Lineage.GraphId);
		FillEmpty(Opts.NodeId, Record->Lineage.NodeId);
		FillEmpty(Opts.NodeType, Record->Lineage.NodeType);
		FillEmpty(Opts.MeshAssetId, Record->Lineage.MeshAssetId);
		FillEmpty(Opts.EnrichedAt, Record->Lineage.EnrichedAt);
		// Origin does not go through FillEmpty: a given "library" yields to the recorded origin,
		// and any other value stays.
		if (!Record->Lineage.Origin.IsEmpty() && Opts.Origin.Equals(TEXT("library"), ESearchCase::IgnoreCase)) { Opts.Origin = Record->Lineage.Origin; }
	}
	return MakeValue();
}

// A re-import keeps the name and folder of its mesh, even when the display name has changed.
// Otherwise the name comes from the display name, and gets a number only if no mesh holds a look
// of this id.
void FTeskuImportRules::ResolveNames(FTeskuImportContext& Context)
{
	const FTeskuImportOptions& Opts = Context.Opts;
	Context.DisplayNameText = Opts.DisplayName.IsEmpty() ? Context.Info.DisplayName : Opts.DisplayName;
	Context.Root = FTeskuImportPipeline::ImportRoot(Opts);
	Context.ProjectFolder = Opts.ProjectName.IsEmpty() ? FString(TEXT("Ungrouped")) : Opts.ProjectName;
	Context.Name = FTeskuImportPipeline::SanitizeAssetName(Context.DisplayNameText);
	Context.Folder = FTeskuImportPipeline::AssetFolder(Context.Root, Context.ProjectFolder, Opts.Subfolder, Context.Name);
	if (Context.ReimportMesh)
	{
		Context.Name = FTeskuImportReuse::ExistingAssetBaseName(Context.ReimportMesh, Context.EntityTag);
		Context.Folder = FPackageName::GetLongPackagePath(Context.ReimportMesh->GetPackage()->GetName());
	}
	else
	{
		Context.LookHolder = FTeskuImportReuse::FindLookHolder(Opts.AssetId, Context.LookName);
		if (!Context.LookHolder)
		{
			const FString Wanted = Context.Name;
			// The folder is worked out again for each try because it depends on the name. If Chair
			// belongs to another id, Chair_2 is tried in its own folder, then Chair_3, until one
			// is free.
			for (int32 Counter = 2; IsNameTakenByOtherAsset(FTeskuImportPipeline::AssetFolder(Context.Root, Context.ProjectFolder, Opts.Subfolder, Context.Name),
					 Context.Name, Opts.AssetId);
				 ++Counter)
			{
				Context.Name = FString::Printf(TEXT("%s_%d"), *Wanted, Counter);
			}
			if (!Context.Name.Equals(Wanted, ESearchCase::CaseSensitive))
			{
				// Folder was set for the first name and has to follow the new one.
				Context.Folder = FTeskuImportPipeline::AssetFolder(Context.Root, Context.ProjectFolder, Opts.Subfolder, Context.Name);
				Context.Result.RenamedFrom = Wanted;
				Context.Result.Warnings.Add(FString::Printf(TEXT("%s is the name of another Tesku asset here; imported as %s."), *Wanted, *Context.Name));
			}
		}
	}
	Context.MeshName = TEXT("SM_") + Context.Name;
	Context.ObjectPath = FTeskuAssetPackages::MakeObjectPath(Context.Folder, Context.MeshName);
}

// Tries the expected object path, then the id anywhere under the import root, then entity meshes
// in the folder. An empty array means nothing can be reused.
TArray<FTeskuImportedMesh> FTeskuImportRules::FindReusable(FTeskuImportContext& Context)
{
	using namespace Tesku::Private::TeskuImportRules;
	TArray<FTeskuImportedMesh> Reused;
	// A re-import has to replace its mesh, and a look belongs to its holder, so neither may end in
	// plain reuse.
	if (Context.Opts.bReimportExisting || Context.LookHolder) { return Reused; }
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	UStaticMesh* Mesh = nullptr;
	FString ReusedFolder;
	if (Assets->DoesAssetExist(Context.ObjectPath)) { Mesh = Cast<UStaticMesh>(Assets->LoadAsset(Context.ObjectPath)); }
	if (!Mesh && !Context.Opts.AssetId.IsEmpty())
	{
		const FString Path = FTeskuImportPipeline::FindImportedAsset(Context.Opts.AssetId);
		// The slash after the root keeps /Game/Tesku from matching /Game/Tesku2.
		if (!Path.IsEmpty() && Path.StartsWith(Context.Root + TEXT("/"), ESearchCase::IgnoreCase))
		{
			UStaticMesh* Found = Cast<UStaticMesh>(Assets->LoadAsset(Path));
			const UTeskuAssetUserData* Record = Found ? Found->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
			// An early copy elsewhere does not stand in for the minted asset.
			if (Record && MetadataTag(Found, TEXT("TeskuEntity")).IsEmpty() && Record->AssetId.Equals(Context.Opts.AssetId, ESearchCase::IgnoreCase)
				&& (Record->bMinted || !Context.Info.IsMinted()))
			{
				Mesh = Found;
				ReusedFolder = FPackageName::GetLongPackagePath(Found->GetPackage()->GetName());
			}
		}
	}
	// A package imported with its parts kept never reuses one merged mesh.
	if (Mesh && Context.Opts.bKeepParts && !IsAssemblyPackage(Context) && Context.Info.MeshCount > 1)
	{
		// Dropping the merged mesh lets the search for separate parts at the end of the method run
		// instead.
		Mesh = nullptr;
		ReusedFolder.Reset();
	}
	if (Mesh)
	{
		// Set only for a mesh found by id, whose folder may differ from Context.Folder.
		if (!ReusedFolder.IsEmpty()) { Context.Result.PackageFolder = ReusedFolder; }
		FTeskuImportedMesh Entry;
		Entry.Mesh = Mesh;
		Reused.Add(Entry);
		return Reused;
	}
	if (Assets->DoesDirectoryExist(Context.Folder) && (IsAssemblyPackage(Context) || Context.Opts.bKeepParts)) { Reused = FindEarlierEntityMeshes(Context); }
	return Reused;
}

TArray<FTeskuImportedMesh> FTeskuImportRules::FindEarlierEntityMeshes(const FTeskuImportContext& Context)
{
	using namespace Tesku::Private::TeskuImportRules;
	TArray<FTeskuImportedMesh> Meshes;
	UEditorAssetSubsystem* Assets = UEditorAssetSubsystem::Get();
	// The first false keeps the listing to this folder, without subfolders.
	for (const FString& Path : Assets->ListAssets(Context.Folder, false, false))
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(Assets->LoadAsset(Path));
		if (!Mesh) { continue; }
		// Outside an assembly, only meshes tagged as parts stand for a package imported with its
		// parts kept.
		if (!IsAssemblyPackage(Context) && MetadataTag(Mesh, TEXT("TeskuPart")).IsEmpty()) { continue; }
		const FString Entity = MetadataTag(Mesh, TEXT("TeskuEntity"));
		// With MeshName SM_Chair the mesh SM_Chair_Leg qualifies, while SM_Chair itself and
		// SM_Chair2_Leg do not.
		if (Entity.IsEmpty() || !Mesh->GetName().StartsWith(Context.MeshName + TEXT("_"), ESearchCase::IgnoreCase)) { continue; }
		FTeskuImportedMesh Entry;
		Entry.Mesh = Mesh;
		Entry.Name = Entity;
		FTransform Transform = FTransform::Identity;
		// A missing or unreadable transform leaves the entry with its default one; the mesh is
		// still listed.
		if (Transform.InitFromString(MetadataTag(Mesh, TEXT("TeskuEntityTransform")))) { Entry.Transform = Transform; }
		Meshes.Add(Entry);
	}
	return Meshes;
}

// A single mesh replaces the resolved target whatever the final name is. In entity mode each mesh
// is looked up by its own name, and null means there is none to overwrite.
UStaticMesh* FTeskuImportRules::ReplacedMeshFor(const FTeskuImportContext& Context, const FString& FinalName)
{
	if (!Context.Opts.bReimportExisting) { return nullptr; }
	if (!Context.bEntityMode && Context.ReimportMesh) { return Context.ReimportMesh; }
	return FindStaticMeshInFolder(Context.Folder, FinalName);
}
