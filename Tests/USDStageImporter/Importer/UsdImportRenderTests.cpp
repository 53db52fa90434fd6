// Meshes imported from USD files made by other tools are drawn by the renderer where their bounds say.
#include "Engine/DirectionalLight.h"
#include "Components/DirectionalLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Math/IntRect.h"
#include "Math/RotationMatrix.h"
#include "Misc/App.h"
#include "RenderSnapshot.h"
#include "Rendering/SceneRendering.h"
#include "TestDataFiles.h"
#include "UsdImportTestSupport.h"

namespace
{
	// Imports sample USD files, places their meshes at the origin of an editor world, renders
	// them, and compares the pixels drawn with the projected outline of their bounding box. The
	// fixture turns rendering on for the length of a test on top of the shared import fixture. The
	// test works out the projection itself from the camera settings it hands to the renderer, so
	// import, bounds and renderer have to agree. A first, normally lit picture is saved as a
	// snapshot; a second one with lighting only is the one measured.
	class FUsdImportRenderTest : public FUsdImportTest
	{
	protected:
		void SetUp() override
		{
			FUsdImportTest::SetUp();
			UE::Core::SetCanEverRender(true);
		}
		void TearDown() override
		{
			// The switch is global, so it is put back before the base fixture cleans up, in the
			// reverse order of SetUp.
			UE::Core::SetCanEverRender(false);
			FUsdImportTest::TearDown();
		}

		/** The meshes of a real file, imported with their materials. */
		TArray<UStaticMesh*> ImportFile(const FString& File)
		{
			UUsdStageImportOptions* Options = NewObject<UUsdStageImportOptions>(GetTransientPackage());
			// Only assets are wanted; the test places the meshes in a world of its own.
			Options->bImportActors = false;
			Options->bImportMaterials = true;
			Options->PrimsToImport = {TEXT("/")};
			FUsdStageImportContext Context;
			Context.Init(TEXT(""), File, TEXT("/Game/Imported"), RF_Public | RF_Standalone | RF_Transactional, true);
			Context.ImportOptions = Options;
			NewObject<UUsdStageImporter>(GetTransientPackage())->ImportFromFile(Context);
			TArray<UStaticMesh*> Meshes;
			for (UObject* Asset : Context.ImportedAssets)
			{
				if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset)) { Meshes.Add(Mesh); }
			}
			return Meshes;
		}
	};

	/** The rectangle of pixels that are not black (Max exclusive). */
	FIntRect Drawn(const TArray<FColor>& Pixels, FIntPoint Size)
	{
		// Starts inside out, so the first drawn pixel sets all four sides. If nothing is drawn Min
		// stays above Max, which the caller tests for.
		FIntRect Rect(FIntPoint(MAX_int32, MAX_int32), FIntPoint(MIN_int32, MIN_int32));
		for (int32 Y = 0; Y < Size.Y; ++Y)
		{
			for (int32 X = 0; X < Size.X; ++X)
			{
				const FColor& P = Pixels[Y * Size.X + X];
				// Near-black counts as background: (2, 2, 2) sums to 6 and is skipped, (3, 2, 2)
				// is kept.
				if (P.R + P.G + P.B <= 6) { continue; }
				Rect.Min = FIntPoint(FMath::Min(Rect.Min.X, X), FMath::Min(Rect.Min.Y, Y));
				Rect.Max = FIntPoint(FMath::Max(Rect.Max.X, X + 1), FMath::Max(Rect.Max.Y, Y + 1));
			}
		}
		return Rect;
	}
}

TEST_F(FUsdImportRenderTest, AMeshImportedFromARealFileIsDrawnWhereItsBoundsSay)
{
	for (const char* Name : {"usd/RoughnessTest.usdz", "usd/BoxAnimated.usdz"})
	{
		const FString File = UE::Testing::SharedTestDataFile(UTF8_TO_TCHAR(Name));
		ASSERT_TRUE(FPaths::FileExists(File)) << Name << " is in shared/testdata beside the checkout";
		// Both passes import under /Game/Imported and create the same map package, so what the
		// previous file left in memory is cleared first.
		UE::Testing::UnloadPackages();
		UE::Testing::ResetInMemoryPackages();
		const TArray<UStaticMesh*> Meshes = ImportFile(File);
		ASSERT_FALSE(Meshes.IsEmpty()) << Name;

		UWorld* World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/UsdRender")), false);
		// ForceInit makes the box invalid, so the first += takes over the mesh's box instead of
		// stretching it to the origin.
		FBox Bounds(ForceInit);
		for (UStaticMesh* Mesh : Meshes)
		{
			AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
			Actor->GetStaticMeshComponent()->SetStaticMesh(Mesh);
			Bounds += Actor->GetStaticMeshComponent()->CalcBounds(Actor->GetActorTransform()).GetBox();
		}
		ASSERT_TRUE(Bounds.IsValid) << Name;

		// A camera that keeps the whole box in view, from the front, the side and above.
		FSceneRenderParams View;
		View.FOVDegrees = 60.0f;
		View.Rotation = FRotator(-25.0, 35.0, 0.0);
		// Half the box's diagonal, the radius of a sphere around it; the floor of 1 keeps the
		// camera off the centre for a tiny box.
		const double Radius = FMath::Max(Bounds.GetExtent().Size(), 1.0);
		// A sphere of radius R fits a cone of half angle a at distance R / sin(a). The 60 degree
		// field of view is horizontal; at 160 x 120 the vertical half angle is atan(tan(30) *
		// 0.75), about 23.4 degrees, so 22 leaves a small margin.
		View.Location = Bounds.GetCenter() - View.Rotation.Vector() * Radius / FMath::Sin(FMath::DegreesToRadians(22.0));
		// The light shines along the view direction, so the surfaces facing the camera are lit.
		World->SpawnActor<ADirectionalLight>(FVector::ZeroVector, View.Rotation)->GetComponent()->SetIntensity(10.0f);

		const FIntPoint Size(160, 120);
		TArray<FColor> Lit;
		ASSERT_TRUE(UE::Engine::Rendering::RenderWorld(World, View, Size, Lit));
		SaveRenderSnapshot(FString(TEXT("Usd_")) + FPaths::GetBaseFilename(File), Lit, Size);
		// Lighting only: every surface is a lit grey, whatever its material, so none is lost against the black.
		View.ViewMode = VMI_LightingOnly;
		TArray<FColor> Grey;
		ASSERT_TRUE(UE::Engine::Rendering::RenderWorld(World, View, Size, Grey));

		// Where the box's corners land.
		FVector Forward, Right, Up;
		FRotationMatrix(View.Rotation).GetUnitAxes(Forward, Right, Up);
		// Focal length in pixels: 80 / tan(30 degrees), about 138.6.
		const double Focal = Size.X * 0.5 / FMath::Tan(FMath::DegreesToRadians((double)View.FOVDegrees) * 0.5);
		FVector2D Min(1e9, 1e9), Max(-1e9, -1e9);
		for (int32 Corner = 0; Corner < 8; ++Corner)
		{
			// The three bits of Corner choose the maximum or minimum on each axis: 5 is Max.X,
			// Min.Y, Max.Z.
			const FVector Point((Corner & 1) ? Bounds.Max.X : Bounds.Min.X, (Corner & 2) ? Bounds.Max.Y : Bounds.Min.Y, (Corner & 4) ? Bounds.Max.Z : Bounds.Min.Z);
			const FVector Delta = Point - View.Location;
			const double Depth = FVector::DotProduct(Delta, Forward);
			// Dividing by depth gives the perspective, and up is subtracted because pixel rows
			// count downwards. Depth stays positive, since the camera stands about 2.67 radii from
			// the centre.
			const FVector2D Pixel(Size.X * 0.5 + FVector::DotProduct(Delta, Right) / Depth * Focal, Size.Y * 0.5 - FVector::DotProduct(Delta, Up) / Depth * Focal);
			Min = FVector2D(FMath::Min(Min.X, Pixel.X), FMath::Min(Min.Y, Pixel.Y));
			Max = FVector2D(FMath::Max(Max.X, Pixel.X), FMath::Max(Max.Y, Pixel.Y));
		}
		const FIntRect Seen = Drawn(Grey, Size);
		ASSERT_LT(Seen.Min.X, Seen.Max.X) << Name << ": the mesh is drawn";
		// Every drawn pixel lies inside the box's outline, and the mesh spans most of it.
		EXPECT_GE(Seen.Min.X, Min.X - 2.0) << Name;
		EXPECT_GE(Seen.Min.Y, Min.Y - 2.0) << Name;
		EXPECT_LE(Seen.Max.X, Max.X + 2.0) << Name;
		EXPECT_LE(Seen.Max.Y, Max.Y + 2.0) << Name;
		// A mesh need not reach the corners of its box, so 60 percent of the outline is enough: an
		// outline 100 pixels wide needs more than 60 drawn. The 2 pixels allowed above absorb
		// rounding at the edges.
		EXPECT_GT(Seen.Width(), (Max.X - Min.X) * 0.6) << Name;
		EXPECT_GT(Seen.Height(), (Max.Y - Min.Y) * 0.6) << Name;
	}
}
