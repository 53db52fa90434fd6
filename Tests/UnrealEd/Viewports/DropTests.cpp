// Assets dragged onto a level viewport: one actor per asset where they are dropped, selected, as
// one undo step, with the new-actors-dropped event; the asset drag's types and text.
#include "EditorTestSupport.h"

#include "AssetRegistry/AssetData.h"
#include "Components/StaticMeshComponent.h"
#include "DragAndDrop/AssetDragDropOp.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "EditorDelegates.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "LevelEditor.h"
#include "LevelEditorViewport.h"
#include "Modules/ModuleManager.h"
#include "SLevelViewport.h"
#include "Selection.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SWindow.h"

namespace
{
	// The path names the package and then the object in it, so "Cube" gives
	// /Engine/BasicShapes/Cube.Cube. LoadObject returns a mesh that is already loaded, so repeated
	// calls give the same pointer, and the test below compares by it.
	UStaticMesh* DropTestShape(const TCHAR* Name)
	{
		return LoadObject<UStaticMesh>(nullptr, *FString::Printf(TEXT("/Engine/BasicShapes/%s.%s"), Name, Name));
	}

	/** A widget that begins a drag of the assets when dragged. */
	class SDropTestSource : public SBox
	{
	public:
		// Filled in after the widget is built and read when a drag begins.
		TArray<FAssetData> Assets;
		FReply OnDragDetected(const FGeometry&, const FPointerEvent&) override
		{
			// Slate starts the drag from the reply, so the operation is handed back in it and not
			// started here.
			return FReply::Handled().BeginDragDrop(FAssetDragDropOp::New(Assets));
		}
	};
}

using FViewportDropTest = FEditorTest;

TEST_F(FViewportDropTest, DroppedObjectsBecomeSelectedActorsInOneUndoStep)
{
	// Empties the history, so the drop below is transaction 0 and the queue length counts nothing
	// from the set-up.
	GEditor->Trans->Reset(FText::FromString(TEXT("test")));
	FLevelEditorViewportClient* Client = GEditor->GetLevelViewportClients()[0];
	Client->SetViewLocation(FVector(0.0, 0.0, 500.0));
	Client->SetViewRotation(FRotator(-45.0, 0.0, 0.0));
	TArray<UObject*> DroppedSeen;
	TArray<AActor*> ActorsSeen;
	const FDelegateHandle Handle = FEditorDelegates::OnNewActorsDropped.AddLambda([&](const TArray<UObject*>& Objects, const TArray<AActor*>& Actors)
	{
		DroppedSeen = Objects;
		ActorsSeen = Actors;
	});
	const FString Before = PictureOfLevel(EditorWorld());

	TArray<AActor*> NewActors;
	const FIntPoint Size = Client->Viewport->GetSizeXY();
	// Half the viewport's size is its middle, where the ray runs along the view direction set
	// above.
	ASSERT_TRUE(Client->DropObjectsAtCoordinates(Size.X / 2, Size.Y / 2, {DropTestShape(TEXT("Cube")), DropTestShape(TEXT("Sphere"))}, NewActors));
	// Removed before the later drops, so both arrays keep what the first drop sent.
	FEditorDelegates::OnNewActorsDropped.Remove(Handle);

	ASSERT_EQ(NewActors.Num(), 2);
	EXPECT_EQ(ActorsSeen, NewActors);
	EXPECT_EQ(DroppedSeen.Num(), 2);
	AStaticMeshActor* First = Cast<AStaticMeshActor>(NewActors[0]);
	ASSERT_NE(First, nullptr);
	// The actors come in the order of the dropped objects, so index 0 is the cube and index 1 the
	// sphere.
	EXPECT_EQ(First->GetStaticMeshComponent()->GetStaticMesh(), DropTestShape(TEXT("Cube")));
	// The ray through the middle meets the ground 5 m ahead of a camera 5 m up looking 45 degrees down.
	EXPECT_NEAR(First->GetActorLocation().X, 500.0, 1.0);
	EXPECT_NEAR(First->GetActorLocation().Z, 0.0, 1.0);
	EXPECT_EQ(GEditor->GetSelectedActors()->Num(), 2);
	EXPECT_TRUE(GEditor->GetSelectedActors()->IsSelected(NewActors[1]));

	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 1) << "one drop, one undo step";
	EXPECT_EQ(GEditor->Trans->GetTransaction(0)->GetTitle().ToString(), TEXT("Create Actors"));
	GEditor->UndoTransaction();
	EXPECT_EQ(PictureOfLevel(EditorWorld()), Before);

	// Something under the cursor takes the drop on its surface.
	TArray<AActor*> OnTop;
	// The undo above took the first two actors away, so this cube lands on the ground again and
	// becomes the thing the next ray hits.
	ASSERT_TRUE(Client->DropObjectsAtCoordinates(Size.X / 2, Size.Y / 2, {DropTestShape(TEXT("Cube"))}, OnTop));
	TArray<AActor*> Again;
	ASSERT_TRUE(Client->DropObjectsAtCoordinates(Size.X / 2, Size.Y / 2, {DropTestShape(TEXT("Cone"))}, Again));
	// The ground check above allows a height of up to 1.0, so a cone must be higher than that to
	// count as lying on the cube.
	EXPECT_GT(Again[0]->GetActorLocation().Z, 1.0) << "dropped onto the cube, not through it";

	TArray<AActor*> None;
	EXPECT_FALSE(Client->DropObjectsAtCoordinates(0, 0, {}, None));
	EXPECT_FALSE(Client->DropObjectsAtCoordinates(0, 0, {GEditor->GetSelectedActors()}, None)) << "a selection is no asset";
}

TEST_F(FViewportDropTest, AnAssetDragDroppedOnTheLevelViewportWidgetPlacesTheAssets)
{
	// The test needs the Slate application and a level viewport widget, so it boots the editor
	// with its interface.
	UE::Editor::Boot(EEditorBootMode::Editor);
	ASSERT_TRUE(FSlateApplication::IsInitialized());
	FLevelEditorModule& LevelEditor = FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor"));
	TSharedPtr<SLevelViewport> Viewport = LevelEditor.GetFirstActiveLevelViewport();
	ASSERT_TRUE(Viewport.IsValid());
	FLevelEditorViewportClient& Client = Viewport->GetLevelViewportClient();
	Client.SetViewLocation(FVector(0.0, 0.0, 500.0));
	Client.SetViewRotation(FRotator(-45.0, 0.0, 0.0));

	// The box has no content and sits in an automatic-height slot, so without this override it
	// would be zero units high.
	TSharedRef<SDropTestSource> Source = SNew(SDropTestSource).HeightOverride(20.0f);
	Source->Assets.Add(FAssetData(DropTestShape(TEXT("Cylinder"))));
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(1280.0, 760.0))
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[Source]
		+ SVerticalBox::Slot().AutoHeight()[Viewport.ToSharedRef()]
	];
	FSlateApplication::Get().AddWindow(Window);
	// One tick lays out the window, which gives both widgets a position and size before the drag.
	FSlateApplication::Get().Tick();

	TArray<AActor*> Placed;
	const FDelegateHandle Handle = FEditorDelegates::OnNewActorsDropped.AddLambda([&](const TArray<UObject*>&, const TArray<AActor*>& Actors) { Placed = Actors; });
	ASSERT_TRUE(FSlateTesting::BeginDrag(Source)) << TCHAR_TO_UTF8(*FSlateTesting::GetLastRefusal());
	// The cast does not check the type; it holds because the source begins only asset drags. The
	// pointer also keeps the operation alive after the drop, so that WasDropHandled can be asked
	// at the end.
	const TSharedPtr<FAssetDragDropOp> Drag = StaticCastSharedPtr<FAssetDragDropOp>(FSlateApplication::Get().GetDragDroppingContent());
	ASSERT_TRUE(Drag.IsValid());
	EXPECT_TRUE(FSlateTesting::DropOn(Viewport.ToSharedRef())) << TCHAR_TO_UTF8(*FSlateTesting::GetLastRefusal());
	FEditorDelegates::OnNewActorsDropped.Remove(Handle);
	ASSERT_EQ(Placed.Num(), 1);
	// The camera stands as in the test above, so the middle of the view again meets the ground at
	// X = 500.
	EXPECT_NEAR(Placed[0]->GetActorLocation().X, 500.0, 5.0) << "placed under the middle of the viewport";
	EXPECT_TRUE(Drag->WasDropHandled());
}

TEST_F(FViewportDropTest, AnAssetDragIsADecoratedDragWithTheAssetsName)
{
	const TSharedRef<FAssetDragDropOp> One = FAssetDragDropOp::New(FAssetData(DropTestShape(TEXT("Cube"))));
	EXPECT_TRUE(One->IsOfType<FAssetDragDropOp>());
	// IsOfType also accepts a base type, so code that handles decorated drags in general can take
	// this one too.
	EXPECT_TRUE(One->IsOfType<FDecoratedDragDropOp>());
	EXPECT_FALSE(One->IsOfType<FExternalDragOperation>());
	EXPECT_EQ(One->GetDecoratorText().ToString(), TEXT("Cube"));
	EXPECT_EQ(One->GetHoverText().ToString(), TEXT("Cube"));
	EXPECT_EQ(One->GetActorFactory(), nullptr);

	const TSharedRef<FAssetDragDropOp> Three = FAssetDragDropOp::New(TArray<FAssetData>({FAssetData(DropTestShape(TEXT("Cube"))),
		FAssetData(DropTestShape(TEXT("Cone"))), FAssetData(DropTestShape(TEXT("Plane")))}));
	// The text is the first asset's name and the number of the rest, so three assets give "Cube
	// and 2 other(s)".
	EXPECT_EQ(Three->GetDecoratorText().ToString(), TEXT("Cube and 2 other(s)"));
	EXPECT_EQ(Three->LoadAssets().Num(), 3);
	// A string passed to New is taken as a path and not as an asset, so the drag reports no
	// assets.
	EXPECT_FALSE(FAssetDragDropOp::New(FString(TEXT("/Game/Props")))->HasAssets());
}
