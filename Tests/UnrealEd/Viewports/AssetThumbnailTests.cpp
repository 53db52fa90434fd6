// Asset thumbnails: a static mesh's picture is rendered by its pool on the engine's tick (at once
// without a pool); other assets, a process that cannot render and a machine without Mesa show none.
#include "AssetThumbnail.h"
#include "EditorTestSupport.h"

#include "Containers/Ticker.h"
#include "Engine/EngineContent.h"
#include "Engine/StaticMesh.h"
#include "Materials/Material.h"
#include "Materials/MaterialExpressionConstant3Vector.h"
#include "RenderSnapshot.h"
#include "Testing/AssetThumbnailTesting.h"
#include "Testing/RenderingTesting.h"
#include "Testing/ViewportTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "Widgets/SWidget.h"

namespace
{
	class FAssetThumbnailTest : public FEditorTest
	{
	protected:
		void SetUp() override
		{
			FEditorTest::SetUp();
			// Thumbnails are pictures of an editor with an interface: its Slate application holds them.
			UE::Editor::Boot(EEditorBootMode::Editor);
		}

		void TearDown() override
		{
			FViewportTesting::Reset();
			FEditorTest::TearDown();
		}

		/** A cube mesh asset whose one slot is a red material. */
		static UStaticMesh* RedCube()
		{
			UStaticMesh* Cube = DuplicateObject<UStaticMesh>(LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube"))),
				CreatePackage(TEXT("/Game/Props/SM_RedCube")), FName(TEXT("SM_RedCube")));
			UMaterial* Red = NewObject<UMaterial>(CreatePackage(TEXT("/Game/Props/M_Red")), FName(TEXT("M_Red")), RF_Public | RF_Standalone);
			UMaterialExpressionConstant3Vector* Colour = NewObject<UMaterialExpressionConstant3Vector>(Red);
			Colour->Constant = FLinearColor(1.0f, 0.0f, 0.0f);
			Red->AddExpression(Colour);
			Red->BaseColor.Connect(0, Colour);
			Cube->SetMaterial(0, Red);
			Cube->Build(true);
			return Cube;
		}

		static TArray<FColor> Picture(const TSharedRef<SWidget>& Widget)
		{
			const TOptional<UE::Testing::FAssetThumbnailWidgetRecord> Record = UE::Testing::ReadAssetThumbnailWidget(Widget);
			return Record.IsSet() ? Record->Picture : TArray<FColor>();
		}
	};
}

TEST_F(FAssetThumbnailTest, AMeshsThumbnailIsItsPictureRenderedOnThePoolsTick)
{
	UStaticMesh* Cube = RedCube();
	const TSharedPtr<FAssetThumbnailPool> Pool = MakeShared<FAssetThumbnailPool>(16);
	const TSharedRef<FAssetThumbnail> Thumbnail = MakeShared<FAssetThumbnail>(FAssetData(Cube), 64, 64, Pool);
	const TSharedRef<SWidget> Widget = Thumbnail->MakeThumbnailWidget();
	EXPECT_TRUE(Picture(Widget).IsEmpty()) << "nothing is rendered before the pool's turn";
	EXPECT_EQ(Pool->GetNumPending(), 1);

	FTSTicker::GetCoreTicker().Tick(0.01f);
	EXPECT_EQ(Pool->GetNumPending(), 0);
	const TArray<FColor> Pixels = Picture(Widget);
	ASSERT_EQ(Pixels.Num(), 64 * 64);
	SaveRenderSnapshot(TEXT("Thumbnail_RedCube"), Pixels, FIntPoint(64, 64));
	// The cube fills the middle in its material's red, lit; the corners are the background.
	const FColor Middle = Pixels[32 * 64 + 32];
	EXPECT_GT(Middle.R, 80);
	EXPECT_LT(Middle.G, Middle.R / 4);
	EXPECT_LT(Middle.B, Middle.R / 4);
	EXPECT_NE(Pixels[0], Middle);
	EXPECT_EQ(Pixels[0], Pixels[64 * 64 - 1]);
	EXPECT_EQ(Middle.A, 255);
	// A second widget of the same thumbnail shows the same picture without another render.
	EXPECT_EQ(Picture(Thumbnail->MakeThumbnailWidget()), Pixels);
	EXPECT_EQ(Pool->GetNumPending(), 0);
}

TEST_F(FAssetThumbnailTest, WithoutAPoolItRendersAtOnceAndOtherAssetsOrNoRendererShowNone)
{
	UStaticMesh* Cube = RedCube();
	const TSharedRef<FAssetThumbnail> Alone = MakeShared<FAssetThumbnail>(FAssetData(Cube), 32, 24, nullptr);
	EXPECT_EQ(Picture(Alone->MakeThumbnailWidget()).Num(), 32 * 24);

	UMaterial* Material = LoadObject<UMaterial>(nullptr, UE::Engine::Content::WorldGridMaterial);
	const TSharedRef<FAssetThumbnail> NotAMesh = MakeShared<FAssetThumbnail>(FAssetData(Material), 32, 32, nullptr);
	EXPECT_TRUE(Picture(NotAMesh->MakeThumbnailWidget()).IsEmpty());

	FViewportTesting::SetRenderingAvailable(false);
	const TSharedRef<FAssetThumbnail> Unrendered = MakeShared<FAssetThumbnail>(FAssetData(Cube), 32, 32, nullptr);
	EXPECT_TRUE(Picture(Unrendered->MakeThumbnailWidget()).IsEmpty());
	FViewportTesting::SetRenderingAvailable(true);

	// Nor where Mesa cannot start.
	FRenderingTesting::StopRenderer(true);
	const TSharedRef<FAssetThumbnail> WithoutMesa = MakeShared<FAssetThumbnail>(FAssetData(Cube), 32, 32, nullptr);
	EXPECT_TRUE(Picture(WithoutMesa->MakeThumbnailWidget()).IsEmpty());
	FRenderingTesting::StopRenderer(false);
}
