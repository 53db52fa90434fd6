// A large picture is drawn on a worker while the game thread runs the loop: its pixels are the ones
// drawn in place, and what the loop's passes change meanwhile shows only in the next picture.
#include "Async/Async.h"
#include "Components/SkyAtmosphereComponent.h"
#include "Engine/PointLight.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "RenderTestSupport.h"
#include "Testing/RenderingTesting.h"

#include <atomic>

namespace
{
	/** Pictures of at least this cost are drawn on a worker until the end of the scope (negative: none). */
	struct FDrawOnWorkerFrom
	{
		explicit FDrawOnWorkerFrom(int64 Cost) { FRenderingTesting::SetLoopRunsDuringDrawFrom(Cost); }
		~FDrawOnWorkerFrom()
		{
			FRenderingTesting::SetLoopRunsDuringDrawFrom(FRenderingTesting::GetDefaultLoopRunsDuringDrawFrom());
			FRenderingTesting::SetBeforeWorkerDraws(nullptr);
		}
	};

	int32 Differing(const TArray<FColor>& A, const TArray<FColor>& B)
	{
		if (A.Num() != B.Num()) { return FMath::Max(A.Num(), B.Num()); }
		int32 Count = 0;
		for (int32 Index = 0; Index < A.Num(); ++Index) { Count += A[Index] == B[Index] ? 0 : 1; }
		return Count;
	}
}

TEST_F(FRenderTest, APictureDrawnOnAWorkerWhileTheLoopRunsHasThePixelsOfOneDrawnInPlace)
{
	// Plain, textured and default looks, a mirrored placement, a sun, a lamp and the atmosphere.
	Sun(FVector(1, 0.3, -0.5));
	World->SpawnActor<APointLight>(FVector(220, 0, 120), FRotator::ZeroRotator);
	World->SpawnActor<ASkyAtmosphere>(FVector::ZeroVector, FRotator::ZeroRotator);
	AStaticMeshActor* Shown = Place(TEXT("Cube"), FVector(300, -80, 0), SolidMaterial(FLinearColor(0.8f, 0.2f, 0.1f)), FRotator(10, 30, 0));
	UTexture2D* Checker = NewTexture(8, [](int32 X, int32 Y) { return (X + Y) % 2 ? FColor(250, 200, 20) : FColor(20, 60, 200); });
	Place(TEXT("Sphere"), FVector(400, 90, 20), TexturedMaterial(Checker));
	Place(TEXT("Cylinder"), FVector(500, 0, -60), nullptr, FRotator::ZeroRotator, FVector(-1, 1, 0.5));
	const FIntPoint Size(96, 64);
	const auto OnWorker = [this, Size](EViewModeIndex Mode, const TCHAR* Name) {
		FDrawOnWorkerFrom Every(0);
		const int32 WorkerFrames = FRenderingTesting::GetFramesDrawnWhileLoopRan();
		const TArray<FColor> Pixels = Render(Ahead(Mode), Size, *FString::Printf(TEXT("OnWorker_%s"), Name));
		EXPECT_EQ(FRenderingTesting::GetFramesDrawnWhileLoopRan(), WorkerFrames + 1) << Utf8(Name);
		return Pixels;
	};
	// The first picture after a start makes every copy on the worker; the later ones keep them.
	FRenderingTesting::StopRenderer();
	const TArray<FColor> MadeOnWorker = OnWorker(VMI_Lit, TEXT("LitAfterStart"));
	struct FCase { const TCHAR* Name; EViewModeIndex Mode; };
	const FCase Cases[] = {{TEXT("Lit"), VMI_Lit}, {TEXT("Unlit"), VMI_Unlit}, {TEXT("Wireframe"), VMI_Wireframe}, {TEXT("LightingOnly"), VMI_LightingOnly}};
	for (const FCase& Case : Cases)
	{
		TArray<FColor> InPlace;
		FSceneRenderStats InPlaceStats;
		{
			FDrawOnWorkerFrom None(-1);
			InPlace = Render(Ahead(Case.Mode), Size, *FString::Printf(TEXT("InPlace_%s"), Case.Name));
			InPlaceStats = UE::Engine::Rendering::GetLastRenderStats();
		}
		const TArray<FColor> Kept = OnWorker(Case.Mode, Case.Name);
		const FSceneRenderStats Stats = UE::Engine::Rendering::GetLastRenderStats();
		EXPECT_EQ(Differing(InPlace, Kept), 0) << Utf8(Case.Name);
		EXPECT_EQ(Stats.Primitives, 3) << Utf8(Case.Name);
		EXPECT_EQ(Stats.Primitives, InPlaceStats.Primitives) << Utf8(Case.Name);
		EXPECT_EQ(Stats.DrawCalls, InPlaceStats.DrawCalls) << Utf8(Case.Name);
		EXPECT_EQ(Stats.Triangles, InPlaceStats.Triangles) << Utf8(Case.Name);
		EXPECT_EQ(Stats.LooksBaked, 0) << Utf8(Case.Name);
		if (Case.Mode == VMI_Lit) { EXPECT_EQ(Differing(InPlace, MadeOnWorker), 0) << "copies made on the worker"; }
	}
	// Small pictures stay in place at the renderer's own size, and previews (drawn from the thumbnail
	// pool's ticker) always do.
	const int32 WorkerFrames = FRenderingTesting::GetFramesDrawnWhileLoopRan();
	Render(Ahead(), Size, TEXT("InPlaceByDefault"));
	EXPECT_EQ(FRenderingTesting::GetFramesDrawnWhileLoopRan(), WorkerFrames);
	FDrawOnWorkerFrom Every(0);
	const UPrimitiveComponent* Previewed[] = {Shown->GetStaticMeshComponent()};
	TArray<FColor> Preview;
	EXPECT_TRUE(UE::Engine::Rendering::RenderPreview(Previewed, Ahead(), Size, Preview));
	EXPECT_EQ(FRenderingTesting::GetFramesDrawnWhileLoopRan(), WorkerFrames);
}

TEST_F(FRenderTest, WhatTheLoopChangesWhileAWorkerDrawsShowsOnlyInTheNextPicture)
{
	Sun(FVector(1, 0, -0.3));
	AStaticMeshActor* Moved = Place(TEXT("Cube"), FVector(300, -60, 0), SolidMaterial(FLinearColor(1, 0, 0)));
	AStaticMeshActor* Gone = Place(TEXT("Sphere"), FVector(300, 70, 0), SolidMaterial(FLinearColor(0, 0, 1)));
	UTexture2D* Texture = NewTexture(2, [](int32, int32) { return FColor(250, 250, 0); });
	Place(TEXT("Cube"), FVector(450, 0, 80), TexturedMaterial(Texture), FRotator::ZeroRotator, FVector(0.5));
	const FIntPoint Size(96, 64);
	TArray<FColor> HandedOver;
	{
		FDrawOnWorkerFrom None(-1);
		HandedOver = Render(Ahead(), Size, TEXT("BeforeTheChange"));
	}

	// Before the worker draws, a pass of the loop moves an actor and gives it another material,
	// destroys another, adds one, repaints a texture, and asks for a picture of its own (which waits
	// for the worker's, then shows the changed world).
	FDrawOnWorkerFrom Every(0);
	std::atomic<bool> bHooked{false};
	std::atomic<bool> bChanged{false};
	TArray<FColor> AskedMeanwhile;
	FRenderingTesting::SetBeforeWorkerDraws([this, Moved, Gone, Texture, Size, &bHooked, &bChanged, &AskedMeanwhile]() {
		if (bHooked.exchange(true)) { return; }
		AsyncTask(ENamedThreads::GameThread, [this, Moved, Gone, Texture, Size, &bChanged, &AskedMeanwhile]() {
			Moved->SetActorLocation(FVector(250, 0, 30));
			Moved->GetStaticMeshComponent()->SetMaterial(0, SolidMaterial(FLinearColor(0, 1, 0)));
			Gone->Destroy();
			Place(TEXT("Cone"), FVector(220, -40, -40), SolidMaterial(FLinearColor(1, 1, 1)));
			const uint8 Magenta[16] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
			Texture->Source.Init(2, 2, 1, 1, TSF_BGRA8, Magenta);
			bChanged = true;
			AskedMeanwhile = Render(Ahead(), Size, TEXT("AskedWhileAWorkerDraws"));
		});
		const double Until = FPlatformTime::Seconds() + 30.0;
		while (!bChanged && FPlatformTime::Seconds() < Until) { FPlatformProcess::Sleep(0.001f); }
	});
	const TArray<FColor> Drawn = Render(Ahead(), Size, TEXT("ChangedWhileDrawn"));
	ASSERT_TRUE(bChanged) << "a pass of the loop ran while the worker drew";
	EXPECT_EQ(Differing(Drawn, HandedOver), 0) << "the picture is the world as it was handed over";

	FRenderingTesting::SetBeforeWorkerDraws(nullptr);
	const TArray<FColor> Next = Render(Ahead(), Size, TEXT("AfterTheChange"));
	EXPECT_GT(Differing(Next, HandedOver), 100) << "the next picture shows the change";
	EXPECT_EQ(Differing(AskedMeanwhile, Next), 0) << "a picture asked for during the passes shows the world as it then was";
	FDrawOnWorkerFrom None(-1);
	EXPECT_EQ(Differing(Render(Ahead(), Size, TEXT("AfterTheChangeInPlace")), Next), 0);
}
