// The fixture of the renderer suite: a project folder of its own, a level to place meshes, lights
// and a sky in, materials of one colour or of a texture, and the picture of a view, written as a
// PNG under TESKU_SNAPSHOT_DIR when that names a folder so a person can look at it.
#pragma once

#include <gtest/gtest.h>
#include "Components/DirectionalLightComponent.h"
#include "Components/StaticMeshComponent.h"
#include "CoreMinimal.h"
#include "Engine/DirectionalLight.h"
#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Engine/World.h"
#include "Materials/Material.h"
#include "Math/IntRect.h"
#include "Math/RotationMatrix.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Materials/MaterialExpressionTextureSample.h"
#include "Misc/App.h"
#include "RenderSnapshot.h"
#include "Rendering/SceneRendering.h"
#include "PackageProjectTest.h"
#include "TestMaterials.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

class FRenderTest : public FPackageProjectTest
{
protected:
	void SetUp() override
	{
		FPackageProjectTest::SetUp();
		// A process with a renderer, as the editor is.
		UE::Core::SetCanEverRender(true);
		World = UWorld::CreateWorld(EWorldType::Editor, false, NAME_None, CreatePackage(TEXT("/Game/Maps/RenderTest")), false);
	}

	void TearDown() override
	{
		UE::Core::SetCanEverRender(false);
		FPackageProjectTest::TearDown();
	}

	static UMaterial* SolidMaterial(const FLinearColor& Colour) { return NewSolidMaterial(Colour); }

	/** A texture of Side x Side texels, Colour(X, Y) each, in sRGB. */
	static UTexture2D* NewTexture(int32 Side, TFunctionRef<FColor(int32, int32)> Colour)
	{
		UTexture2D* Texture = NewObject<UTexture2D>(GetTransientPackage());
		TArray<uint8> Bytes;
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const FColor C = Colour(X, Y);
				Bytes.Append({C.B, C.G, C.R, C.A});
			}
		}
		Texture->Source.Init(Side, Side, 1, 1, TSF_BGRA8, Bytes.GetData());
		Texture->SRGB = true;
		return Texture;
	}

	static UMaterial* TexturedMaterial(UTexture2D* Texture)
	{
		UMaterial* Material = NewObject<UMaterial>(GetTransientPackage());
		UMaterialExpressionTextureSample* Sample = NewObject<UMaterialExpressionTextureSample>(Material);
		Sample->Texture = Texture;
		Material->AddExpression(Sample);
		Material->BaseColor.Connect(0, Sample);
		return Material;
	}

	static UStaticMesh* BasicShape(const TCHAR* Name) { return LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(Name)); }

	AStaticMeshActor* Place(const TCHAR* Shape, const FVector& Location, UMaterialInterface* Material, const FRotator& Rotation = FRotator::ZeroRotator,
		const FVector& Scale = FVector::OneVector)
	{
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(Location, Rotation);
		UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
		Component->SetStaticMesh(BasicShape(Shape));
		Component->SetMaterial(0, Material);
		Actor->SetActorScale3D(Scale);
		return Actor;
	}

	/** A sun shining along Direction (the way its light travels). */
	ADirectionalLight* Sun(const FVector& Direction, float Lux = 10.0f)
	{
		ADirectionalLight* Light = World->SpawnActor<ADirectionalLight>(FVector::ZeroVector, Direction.ToOrientationRotator());
		Light->GetComponent()->SetIntensity(Lux);
		return Light;
	}

	/** A camera at the origin looking along +X with a 90-degree view. */
	static FSceneRenderParams Ahead(EViewModeIndex Mode = VMI_Lit)
	{
		FSceneRenderParams View;
		View.ViewMode = Mode;
		return View;
	}

	TArray<FColor> Render(const FSceneRenderParams& View, FIntPoint Size, const TCHAR* Snapshot)
	{
		TArray<FColor> Pixels;
		EXPECT_TRUE(UE::Engine::Rendering::RenderWorld(World, View, Size, Pixels)) << "the renderer draws";
		EXPECT_EQ(Pixels.Num(), Size.X * Size.Y);
		SaveRenderSnapshot(FString(TEXT("Render_")) + Snapshot, Pixels, Size);
		return Pixels;
	}

	/** Where a world point lands in the view's picture (perspective views). */
	static FVector2D ToPixel(const FSceneRenderParams& View, FIntPoint Size, const FVector& Point)
	{
		FVector Forward, Right, Up;
		FRotationMatrix(View.Rotation).GetUnitAxes(Forward, Right, Up);
		const FVector Delta = Point - View.Location;
		const double Focal = Size.X * 0.5 / FMath::Tan(FMath::DegreesToRadians((double)View.FOVDegrees) * 0.5);
		const double Depth = FVector::DotProduct(Delta, Forward);
		return FVector2D(Size.X * 0.5 + FVector::DotProduct(Delta, Right) / Depth * Focal, Size.Y * 0.5 - FVector::DotProduct(Delta, Up) / Depth * Focal);
	}

	static FColor At(const TArray<FColor>& Pixels, FIntPoint Size, int32 X, int32 Y) { return Pixels[Y * Size.X + X]; }

	static std::string Utf8(const TCHAR* Text) { return FString(Text).ToUtf8(); }

	/** The smallest rectangle of pixels that differ from the background colour (Max exclusive); empty when none do. */
	static FIntRect Covered(const TArray<FColor>& Pixels, FIntPoint Size, const FColor& Background, int32 Tolerance = 8)
	{
		FIntRect Rect(FIntPoint(MAX_int32, MAX_int32), FIntPoint(MIN_int32, MIN_int32));
		for (int32 Y = 0; Y < Size.Y; ++Y)
		{
			for (int32 X = 0; X < Size.X; ++X)
			{
				const FColor P = At(Pixels, Size, X, Y);
				if (FMath::Abs(P.R - Background.R) + FMath::Abs(P.G - Background.G) + FMath::Abs(P.B - Background.B) <= Tolerance) { continue; }
				Rect.Min.X = FMath::Min(Rect.Min.X, X);
				Rect.Min.Y = FMath::Min(Rect.Min.Y, Y);
				Rect.Max.X = FMath::Max(Rect.Max.X, X + 1);
				Rect.Max.Y = FMath::Max(Rect.Max.Y, Y + 1);
			}
		}
		return Rect.Min.X == MAX_int32 ? FIntRect() : Rect;
	}

	UWorld* World = nullptr;
};
