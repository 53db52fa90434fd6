// Feeds arbitrary JSON objects to the readers of the service's answers: asset, project and studio
// records, library search rows and details, texture replies and maps, upload registrations,
// studio graphs and the model catalogue. A record read from an answer and written to the cache must read back from the
// cache as the same record.
#include "CoreMinimal.h"
#include "Api/TeskuAssetModel.h"
#include "Api/TeskuGen3dCatalogue.h"
#include "Api/TeskuLibraryApi.h"
#include "Api/TeskuProjectModel.h"
#include "Api/TeskuStudioApi.h"
#include "Api/TeskuStudioProject.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuFuzzEnvironment.h"

namespace
{
	/** The cache form must be stable: what it writes, read again, writes the same. A record
	 *  without an id is never cached, so there is nothing to check. */
	template <typename RecordType>
	void FuzzRepliesCheckCache(const RecordType& Record, const FString& Id, const char* What)
	{
		if (Id.IsEmpty()) { return; }
		const FString Written = TeskuFuzz::Condensed(Record.ToJson());
		const FString Again = TeskuFuzz::Condensed(RecordType::FromCache(Record.ToJson()).ToJson());
		if (!Written.Equals(Again, ESearchCase::CaseSensitive)) { TeskuFuzz::Fail(What, Written + TEXT("\n") + Again); }
	}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	TeskuFuzz::SetUpEnvironment();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const TSharedPtr<FJsonObject> Answer = TeskuFuzz::ParseObject(TeskuFuzz::Utf8Text(Data, Size));
	if (!Answer.IsValid())
	{
		return 0;
	}
	const FTeskuAssetModel Asset = FTeskuAssetModel::FromJson(Answer);
	const FTeskuAssetModel Row = FTeskuAssetModel::FromLibraryRow(Answer);
	const FTeskuProjectModel Project = FTeskuProjectModel::FromJson(Answer, true);
	const FTeskuProjectModel Listed = FTeskuProjectModel::FromJson(Answer, false);
	FuzzRepliesCheckCache(Asset, Asset.AssetId, "an asset does not read back from the cache as itself");
	FuzzRepliesCheckCache(Row, Row.AssetId, "a library row does not read back from the cache as itself");
	FuzzRepliesCheckCache(Project, Project.Id, "a project does not read back from the cache as itself");
	FuzzRepliesCheckCache(Listed, Listed.Id, "a project without assets does not read back from the cache as itself");
	FTeskuAssetModel::FromCache(Answer);
	FTeskuProjectModel::FromCache(Answer);
	FTeskuStudioProject::FromJson(Answer).ToJson();
	FTeskuGen3dCatalogue::FromCapabilities(Answer);
	const TArray<TSharedPtr<FJsonValue>>* Models = nullptr;
	if (Answer->TryGetArrayField(TEXT("models"), Models)) { FTeskuGen3dCatalogue::ParseModels(*Models); }
	FTeskuLibraryApi::SearchRows(Answer);
	FTeskuLibraryApi::UsdzLinkOf(Answer, TEXT("usdz"));
	FTeskuLibraryApi::MintStateFromDetail(Answer);
	FTeskuTextureApi::RejectionReason(Answer);
	FTeskuTextureApi::ParseMaps(Answer);
	FTeskuTextureApi::RetextureQualityNote(Answer);
	FTeskuStudioApi::CountNodes(Answer);
	for (const TCHAR* ContentType : {TEXT(""), FTeskuTextureApi::MeshContentType()})
	{
		TValueOrError<FTeskuTextureApi::FSignedUpload, FTeskuError> Upload = FTeskuTextureApi::ReadUploadRegistration(Answer, ContentType);
		if (Upload.HasError()) { continue; }
		if (Upload.GetValue().AssetId.IsEmpty() || Upload.GetValue().UploadUrl.IsEmpty())
		{
			TeskuFuzz::Fail("an upload registration without an id or an address was taken", TeskuFuzz::Condensed(Answer));
		}
		if (*ContentType != TEXT('\0') && !Upload.GetValue().Headers.Contains(TEXT("Content-Type")))
		{
			TeskuFuzz::Fail("an upload would go without a content type", TeskuFuzz::Condensed(Answer));
		}
	}
	for (const auto& Pair : Answer->Values)
	{
		FTeskuStudioApi::FieldText(Answer, Pair.Key);
		const TSharedPtr<FJsonObject> Node = FTeskuStudioApi::FindNode(Answer, Pair.Key);
		FTeskuStudioApi::NodeProperties(Node);
		FTeskuStudioApi::NodeImageAsset(Node);
		FTeskuTextureApi::MeshSource(Answer, Pair.Key, Pair.Key);
	}
	return 0;
}
