// The import callback over a real package: the description gains the request's ids, and no
// project or asset name from the service can put the asset outside the content root.
#include "ImportUsdz/ImportUsdzTestSupport.h"

#include "Commands/TeskuControlTools.h"
#include "Dom/JsonObject.h"
#include "Generate/TeskuGenerateTools.h"
#include "Services/TeskuGenerateImportRequest.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Imports a real box package several times under project and asset names that look like paths,
	// then checks the ids in the reply and where the asset ended up.
	class FGeneratedImportTest : public FImportUsdzTest
	{
	};
}

TEST_F(FGeneratedImportTest, ImportsUnderTheContentRootWhateverTheNames)
{
	const TCHAR* const Projects[] = {TEXT("../../Engine"), TEXT("C:/Windows"), TEXT("/Game/Elsewhere"), TEXT("")};
	int32 Index = 0;
	for (const TCHAR* Project : Projects)
	{
		FTeskuGenerateImportRequest Request;
		Request.AssetId = FString::Printf(TEXT("pbr-%d"), Index);
		Request.ProjectId = TEXT("proj-7");
		Request.Project = Project;
		// One name with parent steps, slashes and a colon, used with every project.
		Request.Name = TEXT("../../a:b/..");
		Request.bSpawn = false;
		// Index moves on only here, after the asset id has used it, so the first round pairs pbr-0
		// with box0.
		Request.UsdPath = BoxPackage(*FString::Printf(TEXT("box%d"), Index++), "Box", 40.0);
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = TeskuGenerate::ImportGeneratedAsset(Request);
		ASSERT_TRUE(Answer.HasValue()) << Utf8(Project) << ": " << Utf8(Answer.GetError().Message);
		const TSharedPtr<FJsonObject> Reply = Answer.GetValue();
		EXPECT_EQ(Reply->GetStringField(TEXT("asset_id")), Request.AssetId);
		EXPECT_EQ(Utf8(Reply->GetStringField(TEXT("project_id"))), "proj-7");
		const FString AssetPath = Reply->GetStringField(TEXT("asset_path"));
		// The added slash matters: without it a sibling folder whose name merely begins with the
		// content root would pass.
		EXPECT_TRUE(AssetPath.StartsWith(TeskuCommands::GetTeskuContentRoot() + TEXT("/"))) << Utf8(AssetPath);
		EXPECT_FALSE(AssetPath.Contains(TEXT(".."))) << Utf8(AssetPath);
		// A colon could come from the drive in "C:/Windows" or from "a:b" in the asset name.
		EXPECT_FALSE(AssetPath.Contains(TEXT(":"))) << Utf8(AssetPath);
	}
}
