// The renderer draws dynamic meshes and geometry collections like static meshes: their triangles
// where their components put them, in their materials, facing the way their own winding says.
#include "EditorTestSupport.h"

#include "Components/DirectionalLightComponent.h"
#include "Components/DynamicMeshComponent.h"
#include "DynamicMesh/DynamicMesh3.h"
#include "DynamicMeshActor.h"
#include "Engine/DirectionalLight.h"
#include "GeometryCollection/GeometryCollectionActor.h"
#include "GeometryCollection/GeometryCollectionComponent.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "Rendering/SceneRendering.h"
#include "RenderSnapshot.h"
#include "TestMaterials.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	class FMeshRenderTest : public FEditorTest
	{
	protected:
		/** The editor world from the origin along +X, lit by a sun behind the camera. */
		TArray<FColor> Render(const TCHAR* Name, EViewModeIndex Mode = VMI_Lit)
		{
			if (!bSun)
			{
				EditorWorld()->SpawnActor<ADirectionalLight>(FVector::ZeroVector, FRotator::ZeroRotator);
				bSun = true;
			}
			FSceneRenderParams View;
			View.ViewMode = Mode;
			TArray<FColor> Pixels;
			EXPECT_TRUE(UE::Engine::Rendering::RenderWorld(EditorWorld(), View, Size, Pixels));
			SaveRenderSnapshot(Name, Pixels, Size);
			return Pixels;
		}

		FColor At(const TArray<FColor>& Pixels, int32 X, int32 Y) const { return Pixels.IsValidIndex(Y * Size.X + X) ? Pixels[Y * Size.X + X] : FColor(); }

		const FIntPoint Size = FIntPoint(120, 60);
		bool bSun = false;
	};

	int32 Brightness(const FColor& C) { return C.R + C.G + C.B; }
	/** Linear (1, 0.5, 0) in sRGB, within a step of rounding. */
	bool IsOrange(const FColor& C) { return C.R == 255 && FMath::Abs(C.G - 188) <= 1 && C.B == 0; }
}

TEST_F(FMeshRenderTest, ADynamicMeshShowsTheFacesItsWindingTurnsTowardsTheCamera)
{
	// Two quads 2.5 m ahead: the left one faces the camera, the right one faces away.
	ADynamicMeshActor* Actor = EditorWorld()->SpawnActor<ADynamicMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	UDynamicMeshComponent* Component = Actor->GetDynamicMeshComponent();
	Component->EditMesh([](UE::Geometry::FDynamicMesh3& Mesh)
	{
		const auto Quad = [&Mesh](double Y0, bool bTowards)
		{
			const int32 A = Mesh.AppendVertex(FVector3d(250, Y0, -50)), B = Mesh.AppendVertex(FVector3d(250, Y0, 50));
			const int32 C = Mesh.AppendVertex(FVector3d(250, Y0 + 100, -50)), D = Mesh.AppendVertex(FVector3d(250, Y0 + 100, 50));
			// (B - A) x (C - A) is the side a dynamic mesh's triangle faces: -X, towards the camera.
			if (bTowards) { Mesh.AppendTriangle(A, B, C); Mesh.AppendTriangle(B, D, C); }
			else { Mesh.AppendTriangle(A, C, B); Mesh.AppendTriangle(B, C, D); }
		};
		Quad(-150, true);
		Quad(50, false);
	});
	Component->ConfigureMaterialSet({NewSolidMaterial(FLinearColor(0, 1, 0))});
	const FVector2D Left(Size.X * 0.5 - 0.4 * Size.X * 100.0 / 250.0, Size.Y * 0.5);
	const FVector2D Right(Size.X * 0.5 + 0.4 * Size.X * 100.0 / 250.0, Size.Y * 0.5);

	const TArray<FColor> OneSided = Render(TEXT("DynamicMeshOneSided"));
	const FColor Facing = At(OneSided, (int32)Left.X, (int32)Left.Y);
	EXPECT_GT(Facing.G, 150) << "lit by the sun behind the camera";
	EXPECT_LT(Facing.R + Facing.B, 20);
	EXPECT_EQ(Brightness(At(OneSided, (int32)Right.X, (int32)Right.Y)), 0) << "its back is not drawn";

	Component->ConfigureMaterialSet({NewSolidMaterial(FLinearColor(0, 1, 0), true)});
	const TArray<FColor> TwoSided = Render(TEXT("DynamicMeshTwoSided"));
	EXPECT_EQ(At(TwoSided, (int32)Right.X, (int32)Right.Y), Facing) << "two-sided, its back is drawn and lit like its front";
}

TEST_F(FMeshRenderTest, AGeometryCollectionShowsItsVisiblePiecesWhereTheirBonesPutThem)
{
	UGeometryCollection* Asset = NewObject<UGeometryCollection>(CreatePackage(TEXT("/Game/GC_Two")), FName(TEXT("GC_Two")), RF_Public | RF_Standalone);
	FGeometryCollection& Collection = *Asset->GetGeometryCollection();
	Collection.AddElements(2, FTransformCollection::TransformGroup);
	// A 60 cm box per bone, 1.2 m apart on either side of the view's axis, 3 m ahead.
	Collection.Transform[0] = FTransform(FVector(300, -60, 0));
	Collection.Transform[1] = FTransform(FVector(300, 60, 0));
	TArray<FVector3f> Corners;
	for (int32 Corner = 0; Corner < 8; ++Corner) { Corners.Add(FVector3f((Corner & 1) ? 30 : -30, (Corner & 2) ? 30 : -30, (Corner & 4) ? 30 : -30)); }
	TArray<FIntVector> Triangles;
	const int32 Faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
	for (const auto& Face : Faces)
	{
		// The engine's winding: (C - A) x (B - A) points out of the box.
		const FVector3f Out = (Corners[Face[0]] + Corners[Face[2]]) * 0.5f;
		for (const FIntVector& Tri : {FIntVector(Face[0], Face[1], Face[2]), FIntVector(Face[0], Face[2], Face[3])})
		{
			const FVector3f A = Corners[Tri.X], B = Corners[Tri.Y], C = Corners[Tri.Z];
			Triangles.Add(FVector3f::DotProduct(FVector3f::CrossProduct(C - A, B - A), Out) > 0 ? Tri : FIntVector(Tri.X, Tri.Z, Tri.Y));
		}
	}
	const TArray<int32> Materials = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	const TArray<uint8> Internal = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	Collection.AppendGeometry(0, Corners, Triangles, Materials, Internal);
	Collection.AppendGeometry(1, Corners, Triangles, Materials, Internal);
	Collection.UpdateBoundingBox();
	Asset->Materials = {NewSolidMaterial(FLinearColor(1, 0.5f, 0))};
	AGeometryCollectionActor* Actor = EditorWorld()->SpawnActor<AGeometryCollectionActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Actor->GetGeometryCollectionComponent()->SetRestCollection(Asset);

	const double Focal = Size.X * 0.5;
	const int32 LeftX = (int32)(Size.X * 0.5 - 60.0 / 270.0 * Focal), RightX = (int32)(Size.X * 0.5 + 60.0 / 270.0 * Focal);
	const TArray<FColor> Both = Render(TEXT("GeometryCollection"), VMI_Unlit);
	EXPECT_TRUE(IsOrange(At(Both, LeftX, Size.Y / 2))) << At(Both, LeftX, Size.Y / 2).ToString().ToUtf8();
	EXPECT_TRUE(IsOrange(At(Both, RightX, Size.Y / 2)));
	EXPECT_EQ(Brightness(At(Both, Size.X / 2, Size.Y / 2)), 0) << "the gap between the pieces";

	// Faces marked hidden are not drawn: the second piece goes.
	for (int32 Face = 12; Face < 24; ++Face) { Collection.Visible[Face] = 0; }
	const TArray<FColor> One = Render(TEXT("GeometryCollectionOneHidden"), VMI_Unlit);
	EXPECT_TRUE(IsOrange(At(One, LeftX, Size.Y / 2)));
	EXPECT_EQ(Brightness(At(One, RightX, Size.Y / 2)), 0);
}
