/*
 * Keeps each scene image request as one JSON object on disk and builds from it what callers are
 * shown. Reads and writes go through JournalPath, and SaveJournal adds the time stamp before it
 * writes. The worker holds the journal by shared pointer and changes it in place, so
 * BuildRequestView shows the state in memory, saved or not. FailStep joins the parts: it notes the
 * error, saves, and gives the job a view that already holds that error.
 */
#include "TeskuSceneImageJournal.h"

#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuSceneImages.h"
#include "TeskuJson.h"
#include "TeskuJsonRead.h"
#include "TeskuStateFiles.h"

namespace UE::Tesku::SceneImages
{
	namespace
	{
		// A missing object and a missing key both reach DeepCopy as an empty pointer, so callers
		// need not tell the two cases apart.
		TSharedPtr<FJsonValue> CopyOrNull(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
		{
			return FTeskuJson::DeepCopy(Object.IsValid() ? Object->TryGetField(Key) : TSharedPtr<FJsonValue>());
		}

		/** An input entry as callers see it: its markers left out. */
		void CopyPublicFields(const TSharedPtr<FJsonObject>& Entry, const TSharedRef<FJsonObject>& Into)
		{
			for (const auto& Field : Entry->Values)
			{
				// Every field not named here passes through, so a new internal marker has to be
				// added to this test or it shows up in the view.
				if (Field.Key == TEXT("creating") || Field.Key == TEXT("bound") || Field.Key == TEXT("ready"))
				{
					continue;
				}
				// Replaces a field of the same name already in Into: for a reference, what the
				// worker recorded wins over what the request said.
				Into->SetField(Field.Key, FTeskuJson::DeepCopy(Field.Value));
			}
		}

		FTeskuError Unreadable(const FString& RequestId)
		{
			return FTeskuError::Service(FString::Printf(TEXT("Could not read the journal of '%s'."), *RequestId), TEXT("journal_unreadable"));
		}
	}

	// The id becomes a file name, so dots, slashes and spaces are refused: "shot_01" passes, "a/b"
	// and ".." do not.
	bool IsValidRequestId(const FString& RequestId)
	{
		// Without this test an empty id would pass, as the loop below would have nothing to
		// refuse.
		if (RequestId.Len() < 1 || RequestId.Len() > 64)
		{
			return false;
		}
		for (const TCHAR Char : RequestId)
		{
			// The ranges are spelled out so that only ASCII counts; a letter such as "é" is
			// refused.
			const bool bAllowed = (Char >= TEXT('a') && Char <= TEXT('z')) || (Char >= TEXT('A') && Char <= TEXT('Z')) || (Char >= TEXT('0') && Char <= TEXT('9'))
				|| Char == TEXT('-') || Char == TEXT('_');
			if (!bAllowed)
			{
				return false;
			}
		}
		return true;
	}

	FString JournalPath(const FString& RequestId)
	{
		return FPaths::Combine(FTeskuSceneImages::JournalDir(), RequestId.ToLower() + TEXT(".json"));
	}

	// Test for the error first, then for a null value: "no journal yet" is a value here, not an
	// error.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ReadJournal(const FString& RequestId)
	{
		const FString Path = JournalPath(RequestId);
		if (!IFileManager::Get().FileExists(*Path))
		{
			return MakeValue(TSharedPtr<FJsonObject>());
		}
		// FString compares without regard to case, so the check below lets "Shot-1" read the
		// journal written for "shot-1", in line with the lower-case file name.
		const TSharedPtr<FJsonObject> Journal = UE::Tesku::Services::ReadJsonObject(Path);
		// The file is found by the id the caller holds; one that names another request is not its journal.
		if (!Journal.IsValid() || Str(Journal, TEXT("request_id")) != RequestId)
		{
			return MakeError(Unreadable(RequestId));
		}
		return MakeValue(Journal);
	}

	// ToSharedRef needs a valid pointer, so the null test has to stay on its left. False stands
	// for a null journal as well as a failed write.
	bool WriteJournal(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal)
	{
		return Journal.IsValid() && UE::Tesku::Services::WriteJsonObject(JournalPath(RequestId), Journal.ToSharedRef());
	}

	// The journal must not be null. The new stamp stays in memory even when the write fails.
	bool SaveJournal(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal)
	{
		Journal->SetStringField(TEXT("updated_at"), UtcStamp());
		return WriteJournal(RequestId, Journal);
	}

	FString UtcStamp()
	{
		return FDateTime::UtcNow().ToString(TEXT("%Y-%m-%dT%H:%M:%SZ"));
	}

	FString Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::String(Object, Key); }

	// A missing flag reads as false, so a step that left no marker counts as not done.
	bool Flag(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::Bool(Object, Key).Get(false); }

	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::ObjectField(Object, Key); }

	// Object must be valid. The result is shared with its parent, so later writes to it land in
	// the journal without setting it again.
	TSharedPtr<FJsonObject> ObjOrNew(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		TSharedPtr<FJsonObject> Found = Obj(Object, Key);
		if (!Found.IsValid())
		{
			Found = MakeShared<FJsonObject>();
			Object->SetObjectField(Key, Found);
		}
		return Found;
	}

	TSharedPtr<FJsonValue> StringOrNull(const FString& Text)
	{
		return Text.IsEmpty() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()) : TSharedPtr<FJsonValue>(MakeShared<FJsonValueString>(Text));
	}

	// Sets the same keys at every stage, with "note" and "job" as the two that may be absent. It
	// reads the journal and changes nothing in it.
	TSharedPtr<FJsonObject> BuildRequestView(const TSharedPtr<FJsonObject>& Journal, const TSharedPtr<FTeskuJob>& Job)
	{
		const TSharedPtr<FJsonObject> Request = Obj(Journal, TEXT("request"));
		const TSharedPtr<FJsonObject> Steps = Obj(Journal, TEXT("steps"));
		const TSharedPtr<FJsonObject> Inputs = Obj(Steps, TEXT("inputs"));
		const FString Kind = Str(Request, TEXT("kind"));
		const FString Mode = Str(Request, TEXT("mode"));

		const TSharedPtr<FJsonObject> View = MakeShared<FJsonObject>();
		View->SetStringField(TEXT("request_id"), Str(Journal, TEXT("request_id")));
		View->SetStringField(TEXT("status"), Str(Journal, TEXT("status")));
		View->SetStringField(TEXT("kind"), Kind);
		View->SetField(TEXT("mode"), StringOrNull(Mode));
		View->SetField(TEXT("project"), CopyOrNull(Journal, TEXT("project")));
		const TSharedPtr<FJsonObject> Node = MakeShared<FJsonObject>();
		Node->SetField(TEXT("node_id"), StringOrNull(Str(Steps, TEXT("node_id"))));
		// Kind is tested before mode, so an edit gives the edit type whatever its mode. The worker
		// creates a generation node and sets its mode afterwards, which is why the type is worked
		// out here and not read from the steps.
		Node->SetStringField(TEXT("node_type"), Kind == TEXT("edit") ? FTeskuStudioApi::NodeImageEdit()
			: Mode == TEXT("scene")									 ? FTeskuStudioApi::NodeImageScene()
																	 : FTeskuStudioApi::NodeImageGeneration());
		View->SetObjectField(TEXT("node"), Node);
		View->SetField(TEXT("execution_id"), StringOrNull(Str(Steps, TEXT("execution_id"))));
		View->SetField(TEXT("image_asset_id"), StringOrNull(Str(Steps, TEXT("image_asset_id"))));
		for (const TCHAR* Key : {TEXT("image_path"), TEXT("width"), TEXT("height"), TEXT("submitted_prompt_length"), TEXT("error"), TEXT("created_at"),
				 TEXT("updated_at")})
		{
			View->SetField(Key, CopyOrNull(Journal, Key));
		}
		View->SetStringField(TEXT("prompt"), Str(Request, TEXT("prompt")));
		View->SetField(TEXT("submitted_prompt"), StringOrNull(Str(Steps, TEXT("submitted_prompt"))));

		// Taken from the steps, not from the request: it stays null until the worker has an entry
		// for the source, even if the request names one.
		if (const TSharedPtr<FJsonObject> Source = Obj(Inputs, TEXT("source")))
		{
			const TSharedRef<FJsonObject> Public = MakeShared<FJsonObject>();
			CopyPublicFields(Source, Public);
			View->SetObjectField(TEXT("source"), Public);
		}
		else
		{
			View->SetField(TEXT("source"), MakeShared<FJsonValueNull>());
		}
		TArray<TSharedPtr<FJsonValue>> References;
		const TArray<TSharedPtr<FJsonValue>>* Given = nullptr;
		// References start from the request instead, so they are listed before any of them is
		// placed.
		if (Request.IsValid() && Request->TryGetArrayField(TEXT("references"), Given))
		{
			for (const TSharedPtr<FJsonValue>& Value : *Given)
			{
				if (!Value.IsValid() || Value->Type != EJson::Object)
				{
					continue;
				}
				// Copied first, because the entry's fields are laid over it and the request in the
				// journal must stay as it was given.
				const TSharedRef<FJsonObject> Reference = FTeskuJson::DeepCopy(Value->AsObject()).ToSharedRef();
				// Must match the key the worker builds for its inputs: label "A" is looked up as
				// "reference:A".
				const FString Key = TEXT("reference:") + Str(Value->AsObject(), TEXT("label"));
				if (const TSharedPtr<FJsonObject> Entry = Obj(Inputs, *Key))
				{
					CopyPublicFields(Entry, Reference);
				}
				References.Add(MakeShared<FJsonValueObject>(Reference));
			}
		}
		View->SetArrayField(TEXT("references"), References);
		const FString Note = Str(Journal, TEXT("note"));
		if (!Note.IsEmpty())
		{
			View->SetStringField(TEXT("note"), Note);
		}
		// The job's own status goes in a nested object and may differ from the request's "status"
		// above.
		if (Job.IsValid())
		{
			const TSharedPtr<FJsonObject> Live = MakeShared<FJsonObject>();
			Live->SetStringField(TEXT("job_id"), Job->Id);
			Live->SetStringField(TEXT("status"), ToString(Job->GetStatus()));
			Live->SetStringField(TEXT("message"), Job->GetMessage());
			View->SetObjectField(TEXT("job"), Live);
		}
		return View;
	}

	TSharedPtr<FJsonObject> ErrorObject(const FTeskuError& Error)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetField(TEXT("code"), StringOrNull(Error.Code));
		// A status of 0 or less means there is no HTTP answer to report, so it becomes null; 404
		// stays 404.
		Object->SetField(TEXT("http_status"), Error.Status > 0 ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(Error.Status))
															   : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()));
		Object->SetStringField(TEXT("message"), Error.Message);
		return Object;
	}

	FTeskuError FailStep(const FString& RequestId, const TSharedPtr<FJsonObject>& Journal, FTeskuJobContext& Context, FTeskuError Error)
	{
		// A cancel leaves the journal untouched and sets no result, so the same id can go on later
		// from its last saved step.
		if (Error.Kind == ETeskuErrorKind::Cancelled)
		{
			return Error;
		}
		const FString Status = Str(Journal, TEXT("status"));
		// These statuses carry their own error, which tells more than a later step's.
		if (Status != TEXT("uncertain") && Status != TEXT("rejected") && Status != TEXT("failed"))
		{
			// Only the error is written. The status stays at the last point reached, so a later
			// pass can take the request up again.
			Journal->SetObjectField(TEXT("error"), ErrorObject(Error));
			SaveJournal(RequestId, Journal);
		}
		// The journal keeps the service's own error; the copy is what gets reworded for the job.
		FTeskuError Ended = Error;
		if (FTeskuStudioApi::IsProjectMissing(Error))
		{
			Ended = FTeskuError::Service(TEXT("The project this request saves into is gone."), TEXT("project_missing"));
		}
		else
		{
			// Only the text changes; kind, code and HTTP status stay for callers that test them.
			Ended.Message = FString::Printf(TEXT("Scene image: %s"), *Error.Message);
		}
		// Built after the error was recorded, so the result shows it.
		Context.MutableJob().SetResult(BuildRequestView(Journal, nullptr));
		return Ended;
	}
}
