// A tile drag dropped into the level: the engine spawns one actor per asset entry (meshes of the
// project, a placeholder per asset to download), the placeholder takes the staged record, and the
// end of the drop leaves nothing staged.
#include "PlaceTestSupport.h"

#include "Api/TeskuAssetModel.h"
#include "AssetRegistry/AssetData.h"
#include "Editor.h"
#include "EditorDelegates.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Components/StaticMeshComponent.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "TeskuTestHelpers.h"
#include "Templates/Casts.h"
#include "UObject/Class.h"
#include "UObject/Package.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuTileDragOp.h"

namespace
{
	class FTileDragDropTest : public FPlaceTest
	{
	protected:
		void SetUp() override
		{
			FPlaceTest::SetUp();
			// The drag's decorator shows picture tiles, which draw from the plug-in's style.
			FTeskuStyle::Create();
			DroppedHandle = FEditorDelegates::OnNewActorsDropped.AddLambda(
				[](const TArray<UObject*>&, const TArray<AActor*>& Actors) { PendingPlaceDrops().OnActorsDropped(Actors); });
		}

		void TearDown() override
		{
			FEditorDelegates::OnNewActorsDropped.Remove(DroppedHandle);
			FTeskuStyle::Shutdown();
			FPlaceTest::TearDown();
		}

		static UStaticMesh* Shape(const TCHAR* Name)
		{
			return LoadObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), Name, Name));
		}

		FDelegateHandle DroppedHandle;
	};
}

TEST_F(FTileDragDropTest, TwoProjectMeshesAndOneDownloadBecomeTwoMeshesAndAPlaceholder)
{
	OpenProject({Record(TEXT("lamp"), TEXT("Desk lamp"), FVector(0.3, 0.3, 0.5))});
	Downloadable("lamp", "Desk lamp");
	PendingPlaceDrops().SetDraggedAssets({TeskuPlace::FindDropAsset(TEXT("lamp"))});
	const TSharedRef<FTeskuTileDragOp> Drag = FTeskuTileDragOp::New({FAssetData(Shape(TEXT("Cube"))), FAssetData(Shape(TEXT("Sphere")))},
		{TEXT("cube"), TEXT("sphere"), TEXT("lamp")}, FText::FromString(TEXT("2 placed now, 1 downloaded first (a placeholder stands in).")));

	// What a level viewport does with the drag: one actor per entry (a mesh actor per mesh, a
	// placeholder for the placeholder class's entry), one dropped-actors event, then the drop's end.
	const TArray<UObject*> Entries = Drag->LoadAssets();
	ASSERT_EQ(Entries.Num(), 2);
	TArray<AActor*> Meshes;
	for (int32 Index = 0; Index < Entries.Num(); ++Index)
	{
		AStaticMeshActor* Mesh = PlaceCube(*FString::Printf(TEXT("Dropped%d"), Index), FTransform(FVector(100.0 * Index, 0.0, 0.0)));
		Mesh->GetStaticMeshComponent()->SetStaticMesh(Cast<UStaticMesh>(Entries[Index]));
		Meshes.Add(Mesh);
	}
	ATeskuPlaceholder* Placeholder = SpawnPlaceholder(FVector(300.0, 0.0, 0.0));
	FEditorDelegates::OnNewActorsDropped.Broadcast(TArray<UObject*>(Entries), {Meshes[0], Meshes[1], Placeholder});
	Drag->OnDrop(true, FPointerEvent());

	ASSERT_EQ(Meshes.Num(), 2);
	EXPECT_TRUE(Cast<AStaticMeshActor>(Meshes[0]) && Cast<AStaticMeshActor>(Meshes[1]));
	EXPECT_EQ(Utf8(Placeholder->AssetId), "lamp") << "the placeholder took the staged record";
	EXPECT_TRUE(PendingPlaceDrops().Dragged.IsEmpty());
	EXPECT_EQ(PendingPlaceDrops().Waiting.Num(), 1);
}

TEST_F(FTileDragDropTest, ADropThatSpawnsNothingLeavesNoRecordForALaterPlaceholder)
{
	OpenProject({Record(TEXT("lamp"), TEXT("Desk lamp"))});
	PendingPlaceDrops().SetDraggedAssets({TeskuPlace::FindDropAsset(TEXT("lamp"))});
	const TSharedRef<FTeskuTileDragOp> Drag = FTeskuTileDragOp::New({}, {TEXT("lamp")}, FText());
	Drag->OnDrop(false, FPointerEvent());
	EXPECT_TRUE(PendingPlaceDrops().Dragged.IsEmpty());
	ATeskuPlaceholder* Later = SpawnPlaceholder();
	FEditorDelegates::OnNewActorsDropped.Broadcast({}, {Later});
	EXPECT_TRUE(Later->AssetId.IsEmpty());
}
