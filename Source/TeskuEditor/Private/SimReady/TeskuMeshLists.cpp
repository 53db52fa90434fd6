/*
 * Builds mesh lists for other tools by two routes: one asks the asset registry for Static Meshes
 * under the content root and loads each to read its asset record, the other picks the meshes out
 * of targets already resolved.
 */
#include "SimReady/TeskuMeshLists.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Commands/TeskuControlTools.h"
#include "Engine/StaticMesh.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"

TArray<UStaticMesh*> TeskuMeshLists::CollectTeskuMeshes(const FString& Project)
{
	FARFilter Filter;
	Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
	Filter.PackagePaths.Add(FName(*TeskuCommands::GetTeskuContentRoot()));
	Filter.bRecursivePaths = true;
	TArray<FAssetData> Found;
	IAssetRegistry::GetChecked().GetAssets(Filter, Found);
	// Sorting by package name gives a steady order whatever order the registry answers in;
	// export_pcg_table numbers rows of equal name by that order.
	Found.Sort([](const FAssetData& A, const FAssetData& B) { return A.PackageName.LexicalLess(B.PackageName); });

	TArray<UStaticMesh*> Meshes;
	for (const FAssetData& Asset : Found)
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset());
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		if (!Record) { continue; }
		if (!Project.IsEmpty() && !Record->ProjectName.Equals(Project, ESearchCase::IgnoreCase) && !Record->ProjectId.Equals(Project, ESearchCase::IgnoreCase))
		{
			continue;
		}
		Meshes.Add(Mesh);
	}
	return Meshes;
}

TArray<UStaticMesh*> TeskuMeshLists::MeshesOfTargets(const TArray<FTeskuCommandTarget>& Targets)
{
	TArray<UStaticMesh*> Meshes;
	for (const FTeskuCommandTarget& Target : Targets)
	{
		if (Target.Mesh) { Meshes.AddUnique(Target.Mesh); }
	}
	return Meshes;
}
