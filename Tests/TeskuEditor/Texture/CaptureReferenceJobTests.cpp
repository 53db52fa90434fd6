// capture_reference against the fake service: the viewport or a camera uploaded as a picture, one
// mesh uploaded as GLB, a mesh deleted before its export, no renderer, a failed upload, and two
// captures at once.
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "FakeJson.h"
#include "Jobs/TeskuJobManager.h"
#include "LevelEditorViewport.h"
#include "RetextureJobFixture.h"
#include "TeskuTestHelpers.h"
#include "Testing/ViewportTesting.h"
#include "Texture/TeskuReferenceCapture.h"
#include "UnrealClient.h"

namespace
{
	// Each test sends capture_reference to the fake service, lets the job finish, then compares
	// the job's result with the requests and bytes the service recorded. What FViewportTesting
	// holds outlives a test object, so it is reset on both sides of each test.
	class FCaptureReferenceJobTest : public FRetextureJobTest
	{
	protected:
		void SetUp() override
		{
			FRetextureJobTest::SetUp();
			FViewportTesting::Reset();
		}
		void TearDown() override
		{
			// gtest runs TearDown even after a fatal ASSERT, so a test that stops while rendering
			// is switched off does not pass that on to the next one.
			FViewportTesting::Reset();
			FRetextureJobTest::TearDown();
		}

		// Sends the command and blocks until its job ends, whether it succeeded or failed. ASSERT
		// cannot be used in a function that returns a value, so a job that was not made is
		// reported by EXPECT and still returned as null.
		TSharedPtr<FTeskuJob> Capture(const std::string& Params)
		{
			const TSharedPtr<FTeskuJob> Job = JobOf(Ok(TEXT("capture_reference"), Params));
			EXPECT_TRUE(Job.IsValid());
			if (Job.IsValid()) { EXPECT_TRUE(WaitForJob(Job->Id)); }
			return Job;
		}

		/** The file names the uploads were registered under, on the route given. */
		std::vector<std::string> UploadNames(const char* Route) const
		{
			std::vector<std::string> Names;
			// One name is added per recorded request, so comparing the whole list also proves how
			// many uploads were registered.
			for (const TSharedPtr<FJsonObject>& Body : Bodies("POST", Route))
			{
				Names.push_back(Utf8(FTeskuParams::Str(Body, TEXT("filename"), FString())));
			}
			return Names;
		}


		// Gives the value as JSON text: a string keeps its quotes ("\"IMAGE\"") while a number is
		// bare (1600). The job must already have a result.
		static std::string Field(const FTeskuJob& Job, const TCHAR* Key) { return JsonText(Job.GetResult()->TryGetField(Key)); }
	};
}

TEST_F(FCaptureReferenceJobTest, PicturesOfTheViewportOrACameraAreUploadedAtTheirBoundedSize)
{
	FLevelEditorViewportClient* Client = TeskuCapture::FindLevelViewportClient();
	ASSERT_NE(Client, nullptr);
	struct FCase
	{
		const char* Mode;
		FIntPoint Viewport;
		FIntPoint Uploaded;
		const char* Source;
	};
	// A viewport of 1920x1080 is scaled by 1600/1920 on both sides, giving 1600x900, while
	// 1000x700 is already within the bound and is not enlarged. The camera picture is 1600x900
	// whatever the viewport's size. The mixed spellings show that the mode is matched without
	// regard to case.
	const FCase Cases[] = {
		{"viewport", FIntPoint(1920, 1080), FIntPoint(1600, 900), "viewport"},
		{"VIEWPORT", FIntPoint(1000, 700), FIntPoint(1000, 700), "viewport"},
		{"Camera", FIntPoint(1000, 700), FIntPoint(1600, 900), "camera"},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Mode);
		FViewportTesting::Resize(*Client->Viewport, Case.Viewport);
		// Without this, UploadNames would also return the uploads of the earlier cases.
		Service.ClearRequests();
		const TSharedPtr<FTeskuJob> Job = Capture(std::string("{\"mode\": \"") + Case.Mode + "\"}");
		// Fatal, because the checks below read the result, which a failed job need not have.
		ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		EXPECT_EQ(Field(*Job, TEXT("mode")), std::string("\"") + Case.Mode + "\"") << "kept as written";
		EXPECT_EQ(Field(*Job, TEXT("type")), "\"IMAGE\"");
		EXPECT_EQ(Field(*Job, TEXT("source")), std::string("\"") + Case.Source + "\"");
		EXPECT_EQ(Field(*Job, TEXT("width")), std::to_string(Case.Uploaded.X));
		EXPECT_EQ(Field(*Job, TEXT("height")), std::to_string(Case.Uploaded.Y));
		EXPECT_EQ(UploadNames("/mcp/v2/uploads"), std::vector<std::string>{std::string("unreal-") + Case.Source + ".png"});
		const std::string AssetId = Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("asset_id"), FString()));
		// Measures the PNG that reached the service, so the width and height in the result cannot
		// merely agree with each other.
		EXPECT_EQ(PngSize(Studio.StoredBytes(AssetId)), Case.Uploaded);
	}
}

TEST_F(FCaptureReferenceJobTest, ASelectedMeshIsUploadedAsGlbUnderItsLabel)
{
	// The colon in the label is there for the file name: "Mug: blue" becomes "Mug_ blue.glb",
	// while the result's object field keeps the label as it is.
	AStaticMeshActor* Mug = Place(NewMesh(TEXT("/Game/Props/SM_Mug"), UnwrappedBox()), TEXT("Mug: blue"));
	SelectActors({Mug});
	const TSharedPtr<FTeskuJob> Job = Capture(R"({"mode": "selected_mesh"})");
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Field(*Job, TEXT("type")), "\"MESH\"");
	EXPECT_EQ(Field(*Job, TEXT("object")), "\"Mug: blue\"");
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Job->GetResult(), TEXT("target")), TEXT("kind"), FString())), "actor");
	// A mesh is registered on another route than the pictures, which go to /mcp/v2/uploads.
	EXPECT_EQ(UploadNames("/api/public/v1/uploads"), std::vector<std::string>{"Mug_ blue.glb"});
	const std::string AssetId = Utf8(FTeskuParams::Str(Job->GetResult(), TEXT("asset_id"), FString()));
	// A GLB file begins with the four bytes "glTF"; rfind from position 0 matches only at the
	// start.
	EXPECT_EQ(Studio.StoredBytes(AssetId).rfind("glTF", 0), 0u) << "a GLB file";
}

TEST_F(FCaptureReferenceJobTest, FailuresEndTheJobWithTheirReason)
{
	// A mesh deleted after the command, before the export on the game thread.
	UStaticMesh* Doomed = NewMesh(TEXT("/Game/Props/SM_Doomed"), UnwrappedBox());
	Place(Doomed, TEXT("Doomed"));
	// JobOf is called directly because Capture would wait for the job to end, leaving no moment in
	// which to delete the mesh.
	const TSharedPtr<FTeskuJob> Gone = JobOf(Ok(TEXT("capture_reference"), R"({"mode": "SELECTED_MESH", "object_name": "Doomed"})"));
	ASSERT_TRUE(Gone.IsValid());
	// Marking the object as garbage makes it invalid at once, with no need to wait for a
	// collection.
	Doomed->MarkAsGarbage();
	ASSERT_TRUE(WaitForJob(Gone->Id));
	EXPECT_EQ(Utf8(Gone->GetError().Code + TEXT(": ") + Gone->GetError().Message), "not_found: The mesh no longer exists.");

	// An upload the service refuses.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/v2/uploads"), FFakeResponse::Error(400, "bad_upload", "The file is not allowed."));
	// The queued 400 answers this capture's upload, so the picture itself is made and only the
	// upload fails.
	const TSharedPtr<FTeskuJob> Refused = Capture(R"({"mode": "VIEWPORT"})");
	EXPECT_EQ(Refused->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Refused->GetError().Message).rfind("Upload failed: ", 0), 0u) << Utf8(Refused->GetError().Message);

	// Nothing can render.
	FViewportTesting::SetRenderingAvailable(false);
	const TSharedPtr<FTeskuJob> Dark = Capture(R"({"mode": "VIEWPORT"})");
	EXPECT_EQ(Utf8(Dark->GetError().Code), "nothing_to_capture");
	FViewportTesting::SetRenderingAvailable(true);
}

TEST_F(FCaptureReferenceJobTest, TwoCapturesRunAtOnce)
{
	// Both jobs are started before either is waited for. If they shared a busy key, the second
	// command would be refused here.
	const TSharedPtr<FTeskuJob> First = JobOf(Ok(TEXT("capture_reference"), R"({"mode": "VIEWPORT"})"));
	const TSharedPtr<FTeskuJob> Second = JobOf(Ok(TEXT("capture_reference"), R"({"mode": "CAMERA"})"));
	ASSERT_TRUE(First.IsValid() && Second.IsValid()) << "no busy key between them";
	ASSERT_TRUE(WaitForJob(First->Id));
	ASSERT_TRUE(WaitForJob(Second->Id));
	EXPECT_EQ(First->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(First->GetError().Message);
	EXPECT_EQ(Second->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Second->GetError().Message);
	// Different ids show that each job kept its own upload.
	EXPECT_NE(Field(*First, TEXT("asset_id")), Field(*Second, TEXT("asset_id")));
}
