// Where a drop goes without a location: under the cursor, else on the ground 3 m in front of the
// camera, else the origin; in perspective and orthographic viewports and without any; and how big
// a library asset is from its listing.
#include "PlaceTestSupport.h"

#include "Api/TeskuAssetModel.h"
#include "Dom/JsonObject.h"
#include "LevelEditorViewport.h"
#include "Place/TeskuDropPlacement.h"
#include "TeskuTestHelpers.h"
#include "Testing/LevelViewportTesting.h"
#include "Testing/ViewportTesting.h"
#include "UnrealClient.h"

// Checks where a drop goes when no location is given, by setting a view and a mouse position and
// reading the transform that comes back. TraceUnderCursor is asked first; when it finds nothing,
// DropTransform falls back to a point in front of the camera and, with no viewport, to the origin.
// The fixture points the current perspective viewport 30 degrees down from 3 m up, and the
// expected positions follow from that view. A separate table covers the size read from an asset's
// listing.
class FDropPlacementTest : public FPlaceTest
{
protected:
	void SetUp() override
	{
		FPlaceTest::SetUp();
		Client = GCurrentLevelEditingViewportClient;
		ASSERT_NE(Client, nullptr) << "the editor opens a perspective viewport";
		Client->SetViewLocation(FVector(-500.0, 0.0, 300.0));
		Client->SetViewRotation(FRotator(-30.0, 0.0, 0.0));
	}

	// Positions are pixels from the top left corner, and ones outside the viewport are allowed;
	// the tests use them for a cursor that is elsewhere.
	void MouseAt(int32 X, int32 Y) const { FViewportTesting::SetMousePos(*Client->Viewport, FIntPoint(X, Y)); }

	static void ExpectFacing(const FTransform& Transform, const FVector& Location, double Yaw)
	{
		// Within a centimetre: the middle pixel's ray is half a pixel off the view's axis.
		EXPECT_TRUE(Transform.GetTranslation().Equals(Location, 1.0)) << Utf8(Transform.GetTranslation().ToString());
		// Only the yaw follows the camera. Pitch and roll must be zero even though the view looks
		// down, so that the asset stands upright.
		const FRotator Rotation = Transform.Rotator();
		EXPECT_NEAR(FRotator::NormalizeAxis(Rotation.Yaw - Yaw), 0.0, 1e-6) << Rotation.Yaw;
		EXPECT_NEAR(Rotation.Pitch, 0.0, 1e-6);
		EXPECT_NEAR(Rotation.Roll, 0.0, 1e-6);
		EXPECT_TRUE(Transform.GetScale3D().Equals(FVector::OneVector));
	}

	FLevelEditorViewportClient* Client = nullptr;
};

TEST_F(FDropPlacementTest, OverAMeshTheDropStandsWhereTheCursorHitsFacingTheCamera)
{
	PlaceFloor();
	MouseAt(640, 360);
	const TOptional<FTransform> Under = TeskuPlace::TraceUnderCursor();
	ASSERT_TRUE(Under.IsSet());
	// The ray through the middle runs 30 degrees down from 3 m up: it meets the floor 519.6 cm ahead.
	ExpectFacing(Under.GetValue(), FVector(-500.0 + 300.0 / FMath::Tan(FMath::DegreesToRadians(30.0)), 0.0, 0.0), 180.0);
	// With a hit under the cursor the full choice must agree with the trace: the camera fallback
	// would have given X = -200, not 19.6.
	ExpectFacing(TeskuPlace::DropTransform(), Under->GetTranslation(), 180.0);
}

TEST_F(FDropPlacementTest, OutsideTheViewportOrOverSkyTheDropLandsOnTheGroundInFront)
{
	PlaceFloor();
	MouseAt(-1, -1);
	EXPECT_FALSE(TeskuPlace::TraceUnderCursor().IsSet());
	// The 3 m are measured level, not along the tilted view: -500 + 300 = -200, where the slanted
	// ray would reach only about -240. The point is then dropped to the floor at Z = 0.
	ExpectFacing(TeskuPlace::DropTransform(), FVector(-200.0, 0.0, 0.0), 180.0);
	MouseAt(1280, 10);
	EXPECT_FALSE(TeskuPlace::TraceUnderCursor().IsSet()) << "x = width is outside";

	// Looking level over the floor: the sky is under the cursor.
	Client->SetViewRotation(FRotator(0.0, 90.0, 0.0));
	// Row 300 is above the middle row, 360, so with a level view this ray climbs and misses the
	// floor.
	MouseAt(640, 300);
	EXPECT_FALSE(TeskuPlace::TraceUnderCursor().IsSet());
	ExpectFacing(TeskuPlace::DropTransform(), FVector(-500.0, 300.0, 0.0), 270.0);
	ASSERT_TRUE(TeskuPlace::ViewportCameraLocation().IsSet());
	EXPECT_TRUE(TeskuPlace::ViewportCameraLocation()->Equals(FVector(-500.0, 0.0, 300.0)));
}

TEST_F(FDropPlacementTest, WithNothingBelowTheDropStaysAtTheCameraHeight)
{
	// No floor is placed here, so both the ray under the cursor and the search for ground find
	// nothing, and the height stays 300.
	MouseAt(640, 360);
	ExpectFacing(TeskuPlace::DropTransform(), FVector(-200.0, 0.0, 300.0), 180.0);
}

TEST_F(FDropPlacementTest, AnOrthographicViewportUsesItsOwnViewAndWithoutOneTheOriginIsLeft)
{
	PlaceFloor();
	FLevelEditorViewportClient* Top = FLevelViewportTesting::OpenLevelViewport(LVT_OrthoXY, FIntPoint(800, 600));
	Top->ViewTransformOrthographic.SetLocation(FVector(100.0, 200.0, 1000.0));
	Top->ViewTransformOrthographic.SetRotation(FRotator(-90.0, 45.0, 0.0));
	// Placement has to read this viewport now; until here the perspective one from SetUp was
	// current.
	GCurrentLevelEditingViewportClient = Top;
	FViewportTesting::SetMousePos(*Top->Viewport, FIntPoint(400, 300));
	const TOptional<FTransform> Under = TeskuPlace::TraceUnderCursor();
	ASSERT_TRUE(Under.IsSet());
	EXPECT_NEAR(Under->GetTranslation().Z, 0.0, 0.01);
	// Facing the camera means its yaw plus half a turn: 45 + 180 = 225.
	EXPECT_NEAR(FRotator::NormalizeAxis(Under->Rotator().Yaw - 225.0), 0.0, 1e-6);
	ASSERT_TRUE(TeskuPlace::ViewportCameraLocation().IsSet());
	EXPECT_TRUE(TeskuPlace::ViewportCameraLocation()->Equals(FVector(100.0, 200.0, 1000.0)));

	// This closes the viewport from SetUp as well, so Client must not be used after it.
	FLevelViewportTesting::CloseAllLevelViewports();
	EXPECT_EQ(GCurrentLevelEditingViewportClient, nullptr);
	EXPECT_TRUE(TeskuPlace::DropTransform().Equals(FTransform::Identity));
	EXPECT_FALSE(TeskuPlace::ViewportCameraLocation().IsSet());
	EXPECT_FALSE(TeskuPlace::TraceInFrontOfCamera().IsSet());
}

TEST(DropListingSize, PlausibleEnrichmentDimensionsGiveTheSizeInCentimetres)
{
	struct FCase
	{
		const char* Name;
		TOptional<FVector> Metres;
		TOptional<FVector> Cm;
	};
	// Width, depth and height become X, Y and Z, times 100. One implausible axis discards the
	// whole size: 0.005 m is refused although the other two are fine.
	const FCase Cases[] = {
		{"a chair", FVector(0.5, 0.4, 0.9), FVector(50, 40, 90)},
		{"a thin board", FVector(0.02, 0.3, 0.3), FVector(2, 30, 30)},
		{"no dimensions", {}, {}},
		{"all zero", FVector(0, 0, 0), {}},
		{"half a centimetre", FVector(0.005, 0.3, 0.3), {}},
		{"two kilometres", FVector(2000, 0.3, 0.3), {}},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuAssetModel Asset;
		Asset.AssetId = TEXT("a");
		Asset.Enrichment = MakeShared<FJsonObject>();
		Asset.Enrichment->SetStringField(TEXT("display_name"), TEXT("Thing"));
		// Without a size the enrichment is still there but has no dimensions object, which differs
		// from the missing enrichment tested at the end.
		if (Case.Metres)
		{
			TSharedPtr<FJsonObject> Dimensions = MakeShared<FJsonObject>();
			Dimensions->SetNumberField(TEXT("width_meters"), Case.Metres->X);
			Dimensions->SetNumberField(TEXT("depth_meters"), Case.Metres->Y);
			Dimensions->SetNumberField(TEXT("height_meters"), Case.Metres->Z);
			Asset.Enrichment->SetObjectField(TEXT("dimensions"), Dimensions);
		}
		const TOptional<FVector> Size = TeskuPlace::AssetSizeFromListing(Asset);
		// Asserted, not just expected, so that the expected value is only read when there is one.
		ASSERT_EQ(Size.IsSet(), Case.Cm.IsSet()) << Case.Name;
		if (Size) { EXPECT_TRUE(Size->Equals(Case.Cm.GetValue(), 1e-9)) << Case.Name << " " << Utf8(Size->ToString()); }
	}
	EXPECT_FALSE(TeskuPlace::AssetSizeFromListing(FTeskuAssetModel()).IsSet()) << "no enrichment";
}
