// The library's state, its projects and views, the whole-library listing and the word search:
// each handler hands its parameters to the library service and shapes what it answers.
#include "Commands/TeskuLibraryTools.h"

#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"

namespace Tesku::Private::LibraryStateTools
{
	/** {"job_id", "job"?, "message"}: "job_id" null when the open asked nothing of the service. */
	FTeskuCommandResult OpenAnswer(const TValueOrError<FTeskuLibraryOpenResult, FTeskuError>& Opened)
	{
		if (Opened.HasError()) { return MakeError(Opened.GetError()); }
		const FTeskuLibraryOpenResult& Result = Opened.GetValue();
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		if (Result.Job.IsValid())
		{
			Answer->SetStringField(TEXT("job_id"), Result.Job->Id);
			Answer->SetObjectField(TEXT("job"), Result.Job->Snapshot(-1, false));
		}
		else
		{
			Answer->SetField(TEXT("job_id"), MakeShared<FJsonValueNull>());
		}
		Answer->SetStringField(TEXT("message"), Result.Message);
		return MakeValue(Answer);
	}
}

FTeskuCommandResult TeskuLibraryTools::JobAnswer(const FTeskuLibraryService::FJobResult& Started)
{
	if (Started.HasError()) { return MakeError(Started.GetError()); }
	const TSharedRef<FTeskuJob>& Job = Started.GetValue();
	TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetStringField(TEXT("job_id"), Job->Id);
	Answer->SetObjectField(TEXT("job"), Job->Snapshot(-1, false));
	return MakeValue(Answer);
}

FTeskuCommandResult TeskuLibraryTools::LibraryState(const TSharedPtr<FJsonObject>& Params)
{
	return MakeValue(FTeskuLibraryService::Get().State());
}

FTeskuCommandResult TeskuLibraryTools::SyncProjects(const TSharedPtr<FJsonObject>& Params)
{
	return JobAnswer(FTeskuLibraryService::Get().SyncProjects());
}

FTeskuCommandResult TeskuLibraryTools::OpenProject(const TSharedPtr<FJsonObject>& Params)
{
	const FString Id = FTeskuLibraryService::ResolveViewId(FTeskuParams::Str(Params, TEXT("project_id"), FString()));
	return Tesku::Private::LibraryStateTools::OpenAnswer(FTeskuLibraryService::Get().OpenProject(Id));
}

FTeskuCommandResult TeskuLibraryTools::RefreshProjectAssets(const TSharedPtr<FJsonObject>& Params)
{
	return Tesku::Private::LibraryStateTools::OpenAnswer(FTeskuLibraryService::Get().RefreshProjectAssets());
}

FTeskuCommandResult TeskuLibraryTools::SelectAssets(const TSharedPtr<FJsonObject>& Params)
{
	// No asset_ids at all means every asset; an empty list means none.
	const bool bEvery = !FTeskuParams::Has(Params, TEXT("asset_ids"));
	const bool bSelect = FTeskuParams::Bool(Params, TEXT("select"), true);
	return FTeskuLibraryService::Get().SelectAssets(FTeskuParams::Strings(Params, TEXT("asset_ids")), bEvery, bSelect);
}

FTeskuCommandResult TeskuLibraryTools::RefreshLibrary(const TSharedPtr<FJsonObject>& Params)
{
	const FTeskuLibraryService::FJobResult Started = FTeskuLibraryService::Get().LoadAllAssets(true);
	// A read already running is as good as a new one: the caller follows the listing either way.
	if (Started.HasError() && Started.GetError().Kind == ETeskuErrorKind::Busy)
	{
		TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
		Answer->SetField(TEXT("job_id"), MakeShared<FJsonValueNull>());
		Answer->SetStringField(TEXT("message"), FTeskuLibraryService::AllBusyMessage());
		return MakeValue(Answer);
	}
	return JobAnswer(Started);
}

FTeskuCommandResult TeskuLibraryTools::LoadMoreAssets(const TSharedPtr<FJsonObject>& Params)
{
	return JobAnswer(FTeskuLibraryService::Get().LoadMoreAssets());
}

FTeskuCommandResult TeskuLibraryTools::SearchLibrary(const TSharedPtr<FJsonObject>& Params)
{
	const FString Query = FTeskuParams::Str(Params, TEXT("query"), FString());
	TSharedPtr<FJsonObject> Reply = FTeskuLibraryService::Get().SearchLocal(Query);
	if (!Reply.IsValid()) { Reply = MakeShared<FJsonObject>(); }
	if (Query.TrimStartAndEnd().IsEmpty()) { Reply->SetArrayField(TEXT("matches"), {}); }
	return MakeValue(Reply);
}
