// The scene image tools: the request goes to the scene images service as sent, its reply comes
// back in one shape.
#include "Generate/TeskuGenerateTools.h"

#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Services/TeskuSceneImages.h"

namespace Tesku::Private::SceneImageTools
{
	/** The references array as sent; its items are passed on untouched. */
	TArray<TSharedPtr<FJsonValue>> SceneReferences(const TSharedPtr<FJsonObject>& Params)
	{
		const TArray<TSharedPtr<FJsonValue>>* Items = nullptr;
		// Items is read only when both tests pass. Null params, a missing field and a field that
		// is no array all give an empty list, not an error.
		return Params.IsValid() && Params->TryGetArrayField(TEXT("references"), Items) ? *Items : TArray<TSharedPtr<FJsonValue>>();
	}

	// Used for both generating and editing, so the two tools answer with the same fields; an error
	// is passed on with nothing added.
	FTeskuCommandResult SceneImageReplyJson(const TValueOrError<FTeskuSceneImageReply, FTeskuError>& Answer)
	{
		if (Answer.HasError()) { return MakeError(Answer.GetError()); }
		const FTeskuSceneImageReply& Reply = Answer.GetValue();
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		if (Reply.Job.IsValid())
		{
			Out->SetStringField(TEXT("job_id"), Reply.Job->Id);
			Out->SetObjectField(TEXT("job"), Reply.Job->Snapshot(-1, false));
		}
		else
		{
			// An explicit null keeps job_id in every successful reply, so a caller can test that
			// one field; "job" is there only along with a real id.
			Out->SetField(TEXT("job_id"), MakeShared<FJsonValueNull>());
		}
		Out->SetStringField(TEXT("request_id"), Reply.RequestId);
		Out->SetBoolField(TEXT("resumed"), Reply.bResumed);
		// Independent of the job: the field is left out when there is no result, not written as
		// null.
		if (Reply.Result.IsValid()) { Out->SetObjectField(TEXT("result"), Reply.Result); }
		return MakeValue(Out);
	}
}

FTeskuCommandResult TeskuGenerate::SceneImageOptions(const TSharedPtr<FJsonObject>& Params)
{
	return MakeValue(FTeskuSceneImages::Get().Options());
}

FTeskuCommandResult TeskuGenerate::GenerateSceneImage(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::SceneImageTools;
	// Only mode has a default with content, "scene"; a missing prompt or request_id arrives at the
	// service as an empty string.
	return SceneImageReplyJson(FTeskuSceneImages::Get().Generate(FTeskuParams::Str(Params, TEXT("prompt"), FString()),
		FTeskuParams::Str(Params, TEXT("mode"), TEXT("scene")), SceneReferences(Params), FTeskuParams::Str(Params, TEXT("request_id"), FString())));
}

FTeskuCommandResult TeskuGenerate::EditSceneImage(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::SceneImageTools;
	// Unlike Generate, Edit takes a source object and no mode.
	return SceneImageReplyJson(FTeskuSceneImages::Get().Edit(FTeskuParams::Obj(Params, TEXT("source")), FTeskuParams::Str(Params, TEXT("prompt"), FString()),
		SceneReferences(Params), FTeskuParams::Str(Params, TEXT("request_id"), FString())));
}

FTeskuCommandResult TeskuGenerate::SceneImageResult(const TSharedPtr<FJsonObject>& Params)
{
	// The service answers with a finished command result, so this does not go through
	// SceneImageReplyJson. The limit is 20 unless sent.
	return FTeskuSceneImages::Get().Result(FTeskuParams::Str(Params, TEXT("request_id"), FString()), FTeskuParams::Int(Params, TEXT("limit"), 20));
}
