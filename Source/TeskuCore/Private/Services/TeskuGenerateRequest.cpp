// What a Create run is asked for: the request fixed from the state and the caller's options, its
// credit cost, the row of new image nodes, and the model catalogue from the service.
#include "Services/TeskuGenerateService.h"

#include <cmath>
#include "Api/TeskuConditionImage.h"
#include "Api/TeskuStudioApi.h"
#include "Commands/TeskuAccountState.h"
#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Settings/TeskuConfig.h"

// Turns the stored Create state and the options of one call into a request, prices it, picks the
// row for new nodes and replaces the model catalogue. BuildCreateRequest goes in order: load the
// state, pick the condition image, require an image, require a target project, then fill the
// request. A step that is refused returns its error before a request exists. Selection resolves
// the model options both for the request and for the CreateCost without arguments, so both fall
// back to the stored values alike. RefreshCatalogue reads from the service inside a job and writes
// the shared Catalogue on the main thread.
TValueOrError<FTeskuCreateRequest, FTeskuError> FTeskuGenerateService::BuildCreateRequest(TOptional<bool> WaitForMint, const FString& Model,
	int32 PolygonCount, const FString& Texture, bool bSpawn, const FString& Name, const FString& Folder, const FTeskuConditionRequest& Condition)
{
	EnsureLoaded();
	// The pick works on a copy: a path that is refused must not replace the stored one.
	FString StoredPath = State.ConditionImage;
	TValueOrError<FTeskuConditionPick, FTeskuError> Pick = FTeskuConditionImage::Pick(StoredPath, Condition);
	if (Pick.HasError())
	{
		return MakeError(Pick.StealError());
	}
	// An accepted path is saved at once, so it stays stored even when a check further down refuses
	// the request.
	if (StoredPath != State.ConditionImage)
	{
		State.ConditionImage = StoredPath;
		Save();
		Changed();
	}
	if (State.ProjectId.IsEmpty() || State.GraphId.IsEmpty() || State.SourceNodeId.IsEmpty() || State.ImageAssetId.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("Generate or import an image first."), TEXT("no_image")));
	}
	TValueOrError<FTeskuStudioProject, FTeskuError> Target = RequireTarget();
	if (Target.HasError())
	{
		return MakeError(Target.StealError());
	}

	FTeskuCreateRequest Request;
	Request.Project = Target.StealValue();
	Request.Graph = State.StoredGraph();
	Request.SourceNodeId = State.SourceNodeId;
	Request.ImageAssetId = State.ImageAssetId;
	// An empty label becomes "Tesku Asset"; Name is passed on apart from it, as the caller gave
	// it.
	Request.Label = State.ImageLabel.IsEmpty() ? FString(DefaultAssetName()) : State.ImageLabel;
	Request.Row = State.Row;
	Request.Selection = Selection(Model, PolygonCount, Texture);
	// The caller's choice wins when set, even when it is false; the stored setting counts only
	// when the option is unset.
	Request.bWaitForMint = WaitForMint.Get(State.bWaitForMint);
	Request.bSpawn = bSpawn;
	Request.Name = Name;
	Request.Folder = Folder;
	Request.Condition = Pick.StealValue();
	return MakeValue(MoveTemp(Request));
}

// Adds the catalogue's cost for the selection and the whole part of the texture price: a base of
// 20 and a price of 5.9 give 25. Returns -1 when the catalogue gives no cost, which StateJson
// reports as null.
int32 FTeskuGenerateService::CreateCost(const FTeskuGen3dSelection& Selection) const
{
	TSharedPtr<FJsonObject> Studio;
	{
		FTeskuAccountState& Account = FTeskuAccountState::Get();
		// The lock covers only the copy of the shared pointer; the cost is worked out after it is
		// released.
		FScopeLock ScopeLock(&Account.Lock);
		Studio = Account.StudioPricing;
	}
	const int32 Base = FTeskuGen3dCatalogue::Cost(Studio, Selection);
	if (Base < 0)
	{
		return -1;
	}
	// The textures are priced apart, in the public price list.
	double Textures = 0.0;
	const TSharedPtr<FJsonObject> Prices = FTeskuAccountState::Get().Prices();
	// A price that is absent or not finite counts as 0, so the base cost is still reported.
	if (!Prices->TryGetNumberField(TEXT("single_mesh"), Textures) || !std::isfinite(Textures))
	{
		Textures = 0.0;
	}
	return Base + (int32)Textures;
}

int32 FTeskuGenerateService::CreateCost()
{
	return CreateCost(Selection(FString(), 0, FString()));
}

// One past the largest row in use: a stored row of 2 with candidates on rows 3 and 5 gives 6.
// Without a source node the stored row itself is returned.
int32 FTeskuGenerateService::NextRow() const
{
	if (State.SourceNodeId.IsEmpty())
	{
		return State.Row;
	}
	int32 Lowest = State.Row;
	for (const FTeskuImageCandidate& Candidate : State.Candidates)
	{
		Lowest = FMath::Max(Lowest, Candidate.Row);
	}
	return Lowest + 1;
}

FTeskuGenerateService::FJobResult FTeskuGenerateService::RefreshCatalogue()
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// Started without a busy key and without StartFinish, so it neither counts as a Create or
	// image run nor changes the status texts.
	return FTeskuJobManager::Get().Start(TEXT("refresh_capabilities"), MakeShared<FJsonObject>(), NAME_None, FString(), TEXT("Reading the 3D models..."),
		[Settings = Session.StealValue()](FTeskuJobContext& Context) -> FObjectResult
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Api(Client, Context.CancelFlag());
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Capabilities = Api.GetCapabilities();
			if (Capabilities.HasError())
			{
				return MakeError(Capabilities.StealError());
			}
			const FTeskuGen3dCatalogue Offered = FTeskuGen3dCatalogue::FromCapabilities(Capabilities.GetValue());
			// The job body hands the parsed catalogue over by value and stores it on the main
			// thread, where the service's state is used.
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([Offered]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuGenerateService& Service = FTeskuGenerateService::Get();
					Service.Catalogue = Offered;
					Service.Changed();
					return MakeValue();
				});
			if (Stored.HasError())
			{
				return MakeError(Stored.StealError());
			}
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("models"), Offered.Models.Num());
			return MakeValue(Result);
		});
}
