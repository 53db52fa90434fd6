// The history's pictures (a copy of a run's picture, before and after captures of the viewport)
// and the material snapshots that let the "before" capture show what the targets looked like.
#include "History/TeskuHistory.h"

#include <filesystem>
#include <system_error>
#include "Commands/TeskuCommandHelpers.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Materials/MaterialInterface.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::HistoryPictures
{
	// Component must not be null. Each slot adds one item, even when its material is null, so an
	// index in Materials is also the slot number that SnapshotMaterials sets.
	void AddSnapshot(UStaticMeshComponent* Component, TArray<FTeskuMaterialSnapshot>& OutSnapshots)
	{
		FTeskuMaterialSnapshot& Snapshot = OutSnapshots.AddDefaulted_GetRef();
		Snapshot.Component = Component;
		for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot) { Snapshot.Materials.Add(Component->GetMaterial(Slot)); }
	}

	/** The path with its links resolved; empty when it does not exist. */
	std::filesystem::path ResolvedPath(const FString& Path)
	{
		std::error_code Error;
		// The error_code overload reports a missing path through Error instead of throwing.
		std::filesystem::path Resolved = std::filesystem::canonical(std::filesystem::path(FPaths::ConvertRelativePathToFull(Path).ToUtf8()), Error);
		return Error ? std::filesystem::path() : Resolved;
	}

	/** One of the entry's own file names: <id>_before.png, <id>_after.png or <id>_picture.<ext>. */
	bool IsOwnPictureName(const FString& FileName, const FString& Id)
	{
		// With an empty id a file called just "_before.png" would count as the entry's own.
		if (Id.IsEmpty()) { return false; }
		if (FileName.Equals(Id + TEXT("_before.png"), ESearchCase::IgnoreCase) || FileName.Equals(Id + TEXT("_after.png"), ESearchCase::IgnoreCase))
		{
			return true;
		}
		const FString Stem = Id + TEXT("_picture");
		// Any extension will do, but only one: for id "a1", "a1_picture.jpg" matches, while
		// "a1_picture2.png" and "a1_picture.png.bak" do not, as their base names differ from the
		// stem.
		return FileName.StartsWith(Stem, ESearchCase::IgnoreCase) && FPaths::GetBaseFilename(FileName).Equals(Stem, ESearchCase::IgnoreCase);
	}

	bool WritePng(const FString& Path, const TArray<uint8>& Png)
	{
		return FFileHelper::SaveArrayToFile(Png, *Path, &IFileManager::Get(), FILEWRITE_EvenIfReadOnly);
	}
}

TArray<FTeskuMaterialSnapshot> FTeskuHistory::CollectMeshComponents(const TArray<FString>& Actors, const FString& AssetPath)
{
	using namespace Tesku::Private::HistoryPictures;
	TArray<FTeskuMaterialSnapshot> Snapshots;
	for (const FString& Reference : Actors)
	{
		const TValueOrError<AActor*, FTeskuError> Actor = TeskuCommands::ResolveActor(Reference);
		// An actor that no longer resolves is skipped and the rest are still collected.
		if (Actor.HasError() || !Actor.GetValue()) { continue; }
		TArray<UStaticMeshComponent*> Components;
		Actor.GetValue()->GetComponents(Components);
		for (UStaticMeshComponent* Component : Components) { AddSnapshot(Component, Snapshots); }
	}
	if (AssetPath.IsEmpty()) { return Snapshots; }

	// Only a mesh that is loaded can be on show; nothing is loaded for this.
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *TeskuCommands::ToObjectPath(AssetPath));
	UWorld* World = TeskuCommands::GetEditorWorld();
	// Returns what the named actors gave, not an empty list.
	if (!Mesh || !World) { return Snapshots; }
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		if (!TeskuCommands::IsListedActor(*It)) { continue; }
		TArray<UStaticMeshComponent*> Components;
		It->GetComponents(Components);
		for (UStaticMeshComponent* Component : Components)
		{
			if (Component->GetStaticMesh() == Mesh) { AddSnapshot(Component, Snapshots); }
		}
	}
	return Snapshots;
}

TArray<FTeskuMaterialSnapshot> FTeskuHistory::SnapshotMaterials(const TArray<FTeskuMaterialSnapshot>& Snapshots)
{
	TArray<FTeskuMaterialSnapshot> Previous;
	for (const FTeskuMaterialSnapshot& Snapshot : Snapshots)
	{
		UStaticMeshComponent* Component = Snapshot.Component.Get();
		const AActor* Owner = Component ? Component->GetOwner() : nullptr;
		// The weak pointer is null once the component is gone, and one being torn down is left
		// alone. The answer can therefore be shorter than the input; each item carries its own
		// component, so no indexes need to match.
		if (!Component || Component->IsBeingDestroyed() || (Owner && Owner->IsPendingKillPending())) { continue; }
		FTeskuMaterialSnapshot& Old = Previous.AddDefaulted_GetRef();
		Old.Component = Component;
		// Reads the overrides themselves, not GetMaterial, so a slot that had none is remembered
		// as null and not as the mesh's own material.
		for (UMaterialInterface* Material : Component->OverrideMaterials) { Old.Materials.Add(Material); }
		// Straight on the overrides: the swap is for a picture, never an undo step.
		Component->OverrideMaterials.Reset();
		for (int32 Slot = 0; Slot < Snapshot.Materials.Num(); ++Slot)
		{
			// A null slot gets no override and falls back to the mesh's material. Given null, Red,
			// only slot 1 is set.
			if (Snapshot.Materials[Slot]) { Component->SetMaterial(Slot, Snapshot.Materials[Slot].Get()); }
		}
	}
	return Previous;
}

void FTeskuHistory::SavePictures(FTeskuHistoryEntry& Entry, const TArray<FTeskuMaterialSnapshot>& Snapshots)
{
	using namespace Tesku::Private::HistoryPictures;
	if (!CaptureViewportPng) { return; }
	// Taken first, while the components still show the run's result; if it fails, no material has
	// been touched.
	TValueOrError<TArray<uint8>, FTeskuError> After = CaptureViewportPng(PictureMaxSide);
	if (After.HasError()) { return; }
	// Shown holds the overrides that were replaced, for the second SnapshotMaterials call. That
	// call comes before Before is checked, so a failed capture does not skip it.
	const TArray<FTeskuMaterialSnapshot> Shown = SnapshotMaterials(Snapshots);
	TValueOrError<TArray<uint8>, FTeskuError> Before = CaptureViewportPng(PictureMaxSide);
	SnapshotMaterials(Shown);
	// Redraws the viewport with the run's result back on.
	CaptureViewportPng(PictureMaxSide);
	if (Before.HasError()) { return; }

	const FString Folder = PicturesDir();
	IFileManager::Get().MakeDirectory(*Folder, true);
	// The id goes into the name because IsOwnPictureName later recognises the file by it.
	const FString BeforePath = FPaths::ConvertRelativePathToFull(FPaths::Combine(Folder, Entry.Id + TEXT("_before.png")));
	const FString AfterPath = FPaths::ConvertRelativePathToFull(FPaths::Combine(Folder, Entry.Id + TEXT("_after.png")));
	// The entry gets both paths or neither, so a before picture is never listed without its after.
	if (!WritePng(BeforePath, Before.GetValue()) || !WritePng(AfterPath, After.GetValue())) { return; }
	Entry.Before = BeforePath;
	Entry.After = AfterPath;
}

FString FTeskuHistory::StorePicture(const FString& Id, const FString& Source)
{
	if (Source.IsEmpty() || !IFileManager::Get().FileExists(*Source)) { return FString(); }
	// The dot is included, so "shot.JPG" is stored as "<id>_picture.JPG"; a source without an
	// extension is named .png.
	FString Extension = FPaths::GetExtension(Source, true);
	if (Extension.IsEmpty()) { Extension = TEXT(".png"); }
	const FString Folder = PicturesDir();
	IFileManager::Get().MakeDirectory(*Folder, true);
	const FString Destination = FPaths::ConvertRelativePathToFull(FPaths::Combine(Folder, Id + TEXT("_picture") + Extension));
	// Replaces an earlier copy, even a read-only one. A failed copy answers an empty path, so the
	// entry does not name a file that was not written.
	return IFileManager::Get().Copy(*Destination, *Source, true, true) == COPY_OK ? Destination : FString();
}

void FTeskuHistory::DeletePictures(const FTeskuHistoryEntry& Entry) const
{
	using namespace Tesku::Private::HistoryPictures;
	// Resolved the same way as each file below, otherwise a link in the folder's own path would
	// make the comparison fail. No folder means nothing to delete.
	const std::filesystem::path Folder = ResolvedPath(PicturesDir());
	if (Folder.empty()) { return; }
	for (const FString* Path : {&Entry.Picture, &Entry.Before, &Entry.After})
	{
		if (Path->IsEmpty()) { continue; }
		// A hand-edited path may point anywhere: only the entry's own files, directly in the
		// pictures folder once ".." and links are resolved, are ever deleted.
		const std::filesystem::path File = ResolvedPath(*Path);
		// The parent must be equal, not merely a prefix, so a file in a subfolder is left alone. A
		// file already gone resolves to an empty path and is skipped.
		if (File.empty() || File.parent_path() != Folder) { continue; }
		// The folder test is not enough: under UseFolder history.json lies in the same folder, as
		// do other entries' pictures, and only the name tells them apart.
		if (!IsOwnPictureName(FString(UTF8_TO_TCHAR(File.filename().string().c_str())), Entry.Id)) { continue; }
		// Deletes the resolved path, the one the checks looked at, and not the text stored in the
		// entry. Read-only files go too.
		IFileManager::Get().Delete(*FString(UTF8_TO_TCHAR(File.string().c_str())), false, true, true);
	}
}
