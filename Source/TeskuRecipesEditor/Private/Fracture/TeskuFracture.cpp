#include "Fracture/TeskuFracture.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Engine/StaticMesh.h"
#include "GeometryCollection/GeometryCollectionConvexUtility.h"
#include "GeometryCollection/GeometryCollectionEngineConversion.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Dom/JsonObject.h"
#include "Fracture/TeskuFractureMeshCopy.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobWait.h"
#include "Materials/Material.h"
#include "Materials/MaterialInterface.h"
#include "Math/RandomStream.h"
#include "MeshDescription.h"
#include "Misc/EngineLoop.h"
#include "Misc/ITransaction.h"
#include "Misc/PackageName.h"
#include "PhysicsEngine/BodySetup.h"
#include "PlanarCut.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/WorkWhileLoopRuns.h"
#include "Voronoi/Voronoi.h"

namespace TeskuFracture
{
	namespace
	{
		TFunction<void()>& BeforeCut()
		{
			static TFunction<void()> Hook;
			return Hook;
		}

		/** A mesh this large takes longer to convert than a pass of the loop may. */
		constexpr int32 OffThreadTriangles = 20000;
		int32 GOffThreadTriangles = OffThreadTriangles;

		/** The longest the game thread waits for the mesh's build between two passes. */
		constexpr double PassSeconds = 0.01;

		/** Until the mesh's build has ended; the loop runs meanwhile where it may, the build's end arriving in one of its passes. */
		void WaitForBuild(const UStaticMesh& Mesh)
		{
			while (Mesh.IsCompiling() && UE::CoreUObject::CanRunLoopWhileWorking())
			{
				FEngineLoop::TickOnce();
				if (Mesh.IsCompiling()) { FEngineLoop::WaitForWork(PassSeconds); }
			}
			Mesh.WaitUntilAsyncPropertyReleased(EStaticMeshAsyncProperties::RenderData);
		}

		/**
		 * The mesh into the scratch object's collection. A large one is copied here and converted on
		 * a worker while the loop runs, unless the loop may not run (as inside an open undo step),
		 * where the conversion stays in place.
		 */
		bool Convert(UStaticMesh& Mesh, const TArray<UMaterialInterface*>& Materials, UGeometryCollection& Work)
		{
			const FMeshDescription* Description = Mesh.GetMeshDescription(0);
			const bool bLarge = Description && Description->Triangles().Num() >= GOffThreadTriangles;
			if (!bLarge || !UE::CoreUObject::CanRunLoopWhileWorking())
			{
				return FGeometryCollectionEngineConversion::AppendStaticMesh(&Mesh, Materials, FTransform::Identity, &Work, true, true, false, true);
			}
			const TSharedRef<FTeskuFractureMeshCopy> Copy = MakeShared<FTeskuFractureMeshCopy>();
			if (!Copy->Read(Mesh, FTransform::Identity)) { return false; }
			const int32 Base = Work.Materials.Num();
			Work.Materials.Append(Materials);
			Work.Materials.Append(Materials);
			const TSharedRef<FGeometryCollection> Collection = MakeShared<FGeometryCollection>(MoveTemp(*Work.GetGeometryCollection()));
			UE::CoreUObject::RunWorkWhileLoopRuns([Copy, Collection, Base, NumMaterials = Materials.Num()]() { Copy->AppendTo(*Collection, Base, NumMaterials); });
			*Work.GetGeometryCollection() = MoveTemp(*Collection);
			return true;
		}

		/** The cut itself, on a collection of the job's own: the Voronoi cells, the pieces and their hulls; a cancel is seen between those. */
		struct FCutWork
		{
			FGeometryCollection Collection;
			FBox Box = FBox(ForceInit);
			int32 Pieces = 0;
			int32 Seed = 0;
			bool bCut = false;
			bool bConvex = false;

			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Run(FTeskuJobContext& Context)
			{
				if (BeforeCut()) { BeforeCut()(); }
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				Context.Progress(TEXT("Laying out the Voronoi cells"), 0.0f);
				const TArray<FVector> Sites = VoronoiSites(Box, Pieces, Seed);
				const FVector Size = Box.GetSize();
				const double Pad = Size.GetMax() * 0.1 + 1.0;
				const FVoronoiDiagram Diagram(Sites, Box.ExpandBy(Pad), 0.1, 1e-4);
				FPlanarCells Cells(Sites, Diagram);
				TArray<int32> Transforms;
				for (int32 Bone = 0; Bone < Collection.NumElements(FTransformCollection::TransformGroup); ++Bone)
				{
					if (Collection.IsGeometry(Bone)) { Transforms.Add(Bone); }
				}
				const double SampleSpacing = FMath::Max(0.25 * Size.GetMin(), 1.0);
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				Context.Progress(FString::Printf(TEXT("Cutting %d pieces"), Sites.Num()), 0.1f);
				bCut = CutMultipleWithPlanarCells(Cells, Collection, Transforms, 0.0, SampleSpacing, Seed, TOptional<FTransform>(), true, true, nullptr,
					FVector::ZeroVector, true) >= 0;
				if (!bCut) { return MakeValue(MakeShared<FJsonObject>()); }
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				Context.Progress(TEXT("Making the pieces' hulls"), 0.8f);
				FGeometryCollectionConvexUtility::CreateNonOverlappingConvexHullData(&Collection, 0.3, 0.0, 0.5, EConvexOverlapRemoval::All, 0.0);
				bConvex = FGeometryCollectionConvexUtility::HasConvexHullData(&Collection);
				return MakeValue(MakeShared<FJsonObject>());
			}
		};

		/** Cuts the mesh into a collection of its own; false, with OutError set, when it cannot. */
		bool CutInto(UGeometryCollection& Work, UStaticMesh& Mesh, int32 Pieces, int32 Seed, FString& OutError)
		{
			WaitForBuild(Mesh);
			TArray<UMaterialInterface*> Materials;
			for (const FStaticMaterial& Slot : Mesh.GetStaticMaterials())
			{
				// Empty slots keep their place, so face materials still line up with the slots.
				Materials.Add(Slot.MaterialInterface);
				if (!Slot.MaterialInterface) { continue; }
				if (UMaterial* Base = Slot.MaterialInterface->GetMaterial())
				{
					bool bNeedsRecompile = false;
					Base->SetMaterialUsage(bNeedsRecompile, MATUSAGE_GeometryCollections);
				}
			}
			if (!Convert(Mesh, Materials, Work))
			{
				OutError = FString::Printf(TEXT("%s has no geometry to fracture (no mesh description?)."), *Mesh.GetName());
				return false;
			}
			const TSharedPtr<FGeometryCollection, ESPMode::ThreadSafe> Collection = Work.GetGeometryCollection();
			if (!Collection || Collection->NumElements(FTransformCollection::TransformGroup) == 0)
			{
				OutError = TEXT("The geometry collection is empty after conversion.");
				return false;
			}

			// The cut runs on a job worker over the converted collection, handed over from the scratch
			// object, while the engine loop runs; the scratch object is given the result back.
			const TSharedRef<FCutWork> Cut = MakeShared<FCutWork>();
			Cut->Collection = MoveTemp(*Collection);
			Cut->Box = Mesh.GetBoundingBox();
			Cut->Pieces = Pieces;
			Cut->Seed = Seed;
			const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Worked = FTeskuJobWait::RunAndWait(CutJobKind(),
				FString::Printf(TEXT("Cutting %s into pieces"), *Mesh.GetName()), [Cut](FTeskuJobContext& Context) { return Cut->Run(Context); });
			if (Worked.HasError())
			{
				OutError = Worked.GetError().Message;
				return false;
			}
			if (!Cut->bCut)
			{
				OutError = TEXT("The Voronoi cut produced no pieces.");
				return false;
			}
			*Collection = MoveTemp(Cut->Collection);
			Work.InitializeMaterials(false);

			const UBodySetup* Body = Mesh.GetBodySetup();
			if (Body && Body->PhysMaterial)
			{
				Work.PhysicsMaterial = Body->PhysMaterial;
				Work.bDensityFromPhysicsMaterial = true;
			}

			const EImplicitTypeEnum Implicit = Cut->bConvex ? EImplicitTypeEnum::Chaos_Implicit_Convex : EImplicitTypeEnum::Chaos_Implicit_Box;
			for (FGeometryCollectionSizeSpecificData& Data : Work.SizeSpecificData)
			{
				for (FGeometryCollectionCollisionTypeData& Shape : Data.CollisionShapes) { Shape.ImplicitType = Implicit; }
			}
			return true;
		}
	}

	void SetBeforeCutForTesting(TFunction<void()> Hook) { BeforeCut() = MoveTemp(Hook); }

	void SetOffThreadTrianglesForTesting(int32 Triangles) { GOffThreadTriangles = Triangles > 0 ? Triangles : OffThreadTriangles; }

	FString GeometryCollectionName(const UStaticMesh& Mesh)
	{
		FString Name = Mesh.GetName();
		if (Name.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { Name.RightChopInline(3); }
		return TEXT("GC_") + Name;
	}

	TArray<FVector> VoronoiSites(const FBox& Box, int32 Pieces, int32 Seed)
	{
		const int32 Count = FMath::Clamp(Pieces, MinPieces, MaxPieces);
		FRandomStream Stream(Seed);
		const FVector Size = Box.Max - Box.Min;
		TArray<FVector> Sites;
		Sites.Reserve(Count);
		for (int32 Site = 0; Site < Count; ++Site)
		{
			// Drawn Z first, then Y, then X.
			const double Z = Box.Min.Z + double(Stream.GetFraction()) * Size.Z;
			const double Y = Box.Min.Y + double(Stream.GetFraction()) * Size.Y;
			const double X = Box.Min.X + double(Stream.GetFraction()) * Size.X;
			Sites.Emplace(X, Y, Z);
		}
		return Sites;
	}

	FString GeometryCollectionPathFor(const UStaticMesh* Mesh)
	{
		if (!Mesh) { return FString(); }
		const FString PackageName = Mesh->GetOutermost()->GetName();
		FString Folder = FPackageName::GetLongPackagePath(PackageName);
		// Nothing is saved on /Engine or /Temp: their meshes' collections live under the project.
		if (FPackageName::IsReadOnlyPath(PackageName) || FPackageName::IsInMemoryPath(PackageName)) { Folder = RedirectedFolder + Folder; }
		return Folder + TEXT("/") + GeometryCollectionName(*Mesh);
	}

	UGeometryCollection* MakeGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, const FString& Folder, FString& OutError)
	{
		if (!Mesh)
		{
			OutError = TEXT("No static mesh.");
			return nullptr;
		}
		if (FPackageName::IsReadOnlyPath(Folder))
		{
			OutError = FString::Printf(TEXT("%s is read-only content."), *Folder);
			return nullptr;
		}
		const FString Name = GeometryCollectionName(*Mesh);
		const FString PackagePath = Folder + TEXT("/") + Name;
		if (!FPackageName::IsValidLongPackageName(PackagePath))
		{
			OutError = FString::Printf(TEXT("%s is not a valid content path."), *PackagePath);
			return nullptr;
		}
		UPackage* Package = CreatePackage(*PackagePath);
		if (Package && FPackageName::DoesPackageExist(PackagePath))
		{
			if (UPackage* Loaded = LoadPackage(nullptr, *PackagePath, LOAD_NoWarn | LOAD_Quiet)) { Package = Loaded; }
			Package->FullyLoad();
		}
		if (!Package)
		{
			OutError = FString::Printf(TEXT("Could not create the package %s."), *PackagePath);
			return nullptr;
		}
		UObject* Found = StaticFindObject(nullptr, Package, *Name);
		UGeometryCollection* Existing = Cast<UGeometryCollection>(Found);
		if (Found && !Existing)
		{
			OutError = FString::Printf(TEXT("%s holds an asset that is not a geometry collection."), *PackagePath);
			return nullptr;
		}

		// The cut goes into a collection of its own first, so a failed cut leaves an existing asset as it was.
		UGeometryCollection* Work = NewObject<UGeometryCollection>(GetTransientPackage(), NAME_None, RF_Transient);
		const bool bCut = CutInto(*Work, *Mesh, Pieces, Seed, OutError);
		if (!bCut)
		{
			Work->MarkAsGarbage();
			return nullptr;
		}

		UGeometryCollection* Asset = Existing;
		if (Asset)
		{
			// The same object takes the new cut, so references to it stay valid.
			Asset->Modify();
			Asset->Reset();
		}
		else
		{
			// Made outside any open transaction: the asset is saved to disk by its caller, so an undo
			// of the command must not take the object away from under its file.
			ITransaction* const OpenTransaction = GUndo;
			GUndo = nullptr;
			Asset = NewObject<UGeometryCollection>(Package, FName(*Name), RF_Public | RF_Standalone | RF_Transactional);
			GUndo = OpenTransaction;
		}
		// The scratch collection goes with its object right after: its contents move over.
		*Asset->GetGeometryCollection() = MoveTemp(*Work->GetGeometryCollection());
		Asset->Materials = Work->Materials;
		Asset->MaterialSectionFaces = Work->MaterialSectionFaces;
		Asset->PhysicsMaterial = Work->PhysicsMaterial;
		Asset->bDensityFromPhysicsMaterial = Work->bDensityFromPhysicsMaterial;
		Asset->SizeSpecificData = Work->SizeSpecificData;
		Work->MarkAsGarbage();

		Asset->InvalidateCollection();
		Asset->CreateSimulationData();
		Asset->RebuildRenderData();
		Asset->PostEditChange();
		Asset->MarkPackageDirty();
		if (!Existing) { FAssetRegistryModule::AssetCreated(Asset); }
		return Asset;
	}
}
