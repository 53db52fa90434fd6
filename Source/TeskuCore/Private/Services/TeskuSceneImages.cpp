// Scene image requests: the checks of a call in their order, the request object, and what a
// request id that comes again means: the running job, the finished view, a restart, or a conflict.
#include "Services/TeskuSceneImages.h"

#include "Api/TeskuStudioApi.h"
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Guid.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"
#include "TeskuSceneImageJournal.h"
#include "TeskuSceneImageWorker.h"

namespace
{
	using FReply = TValueOrError<FTeskuSceneImageReply, FTeskuError>;

	// The roles a reference may carry. The same five words are written out again in the
	// invalid_role message of CheckReferences and in Options, so a change here has to be made in
	// all three places.
	const TCHAR* const ReferenceRoles[] = {TEXT("layout"), TEXT("appearance"), TEXT("subject"), TEXT("style"), TEXT("other")};

	// Pairs a message for people with a short code that callers can branch on, so the codes should
	// stay as they are when the wording changes.
	FTeskuError SceneRefusal(const FString& Message, const TCHAR* Code)
	{
		return FTeskuError::Service(Message, Code);
	}

	/** A source or reference: exactly one of an existing node or a local picture that passes the checks. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> CheckImageInput(const TSharedPtr<FJsonObject>& Input, const FString& What)
	{
		using namespace UE::Tesku::SceneImages;
		// A null input stands both for a missing source and for an array entry that was not an
		// object; refusing it here lets the rest of the function read members freely.
		if (!Input.IsValid())
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("%s must be an object with node_id or image_path."), *What), TEXT("invalid_input")));
		}
		// Both texts are trimmed before they are compared, so a value of white space alone counts
		// as not given.
		const FString NodeId = Str(Input, TEXT("node_id")).TrimStartAndEnd();
		const FString ImagePath = Str(Input, TEXT("image_path")).TrimStartAndEnd();
		// The two emptiness tests are equal in both bad cases: neither given (true == true) and
		// both given (false == false). Past this line exactly one has text.
		if (NodeId.IsEmpty() == ImagePath.IsEmpty())
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("%s needs exactly one of node_id and image_path."), *What), TEXT("invalid_input")));
		}
		// A new object is built rather than the caller's passed on, so members the service does
		// not know never reach the stored request or the comparison with it.
		const TSharedPtr<FJsonObject> Checked = MakeShared<FJsonObject>();
		if (!NodeId.IsEmpty())
		{
			// A node id is taken as it is, with no look at the project here.
			Checked->SetStringField(TEXT("node_id"), NodeId);
			return MakeValue(Checked);
		}
		// The full path is what gets stored, so the same file given once as a relative and once as
		// an absolute path makes the same request.
		const FString Full = FPaths::ConvertRelativePathToFull(ImagePath);
		if (!IFileManager::Get().FileExists(*Full))
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("No such file: %s"), *Full), TEXT("file_not_found")));
		}
		// Asked before the file is loaded, so an unsupported format is reported as such even when
		// the file is also too large.
		if (FTeskuStudioApi::ImageContentType(Full).IsEmpty())
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("Unsupported image format: %s."), *FPaths::GetExtension(Full, true)), TEXT("unsupported_format")));
		}
		TArray<uint8> Bytes;
		// The size on disk is tested first so that a huge file is not pulled into memory. The
		// loaded bytes are counted again because the file can change between the two calls.
		if (IFileManager::Get().FileSize(*Full) > FTeskuStudioApi::MaxImageBytes || !FFileHelper::LoadFileToArray(Bytes, *Full)
			|| Bytes.Num() > FTeskuStudioApi::MaxImageBytes)
		{
			return MakeError(SceneRefusal(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large")));
		}
		int32 Width = 0;
		int32 Height = 0;
		// The side limit applies when ImageSize can read the dimensions from the bytes. The longer
		// side decides, so a wide, low picture is refused for its width alone.
		if (FTeskuSceneImages::ImageSize(Bytes, Width, Height) && FMath::Max(Width, Height) > FTeskuSceneImages::MaxImageSide)
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("Images must be at most %d pixels a side; %s is %dx%d."), FTeskuSceneImages::MaxImageSide,
										 *FPaths::GetCleanFilename(Full), Width, Height),
				TEXT("image_too_big")));
		}
		Checked->SetStringField(TEXT("image_path"), Full);
		return MakeValue(Checked);
	}

	// Turns the caller's references into checked objects holding node_id or image_path, label and
	// role, in the order given. The first bad entry ends the call with its error, and no partial
	// list is returned.
	TValueOrError<TArray<TSharedPtr<FJsonValue>>, FTeskuError> CheckReferences(const TArray<TSharedPtr<FJsonValue>>& References)
	{
		using namespace UE::Tesku::SceneImages;
		if (References.Num() > FTeskuSceneImages::MaxReferences)
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("At most %d references."), FTeskuSceneImages::MaxReferences), TEXT("too_many_references")));
		}
		TArray<TSharedPtr<FJsonValue>> Checked;
		TArray<FString> Labels;
		for (int32 Index = 0; Index < References.Num(); ++Index)
		{
			const TSharedPtr<FJsonValue>& Value = References[Index];
			// An entry that is null or not a JSON object becomes a null pointer, which
			// CheckImageInput refuses with the entry's zero-based index in the message. The Str
			// calls below therefore only see a valid Entry.
			const TSharedPtr<FJsonObject> Entry = Value.IsValid() && Value->Type == EJson::Object ? Value->AsObject() : TSharedPtr<FJsonObject>();
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Input = CheckImageInput(Entry, FString::Printf(TEXT("references[%d]"), Index));
			if (Input.HasError())
			{
				return MakeError(Input.StealError());
			}
			FString Role = Str(Entry, TEXT("role"));
			if (Role.IsEmpty())
			{
				Role = TEXT("other");
			}
			if (!std::any_of(std::begin(ReferenceRoles), std::end(ReferenceRoles), [&Role](const TCHAR* Known) { return Role == Known; }))
			{
				return MakeError(SceneRefusal(FString::Printf(TEXT("references[%d].role must be one of layout, appearance, subject, style, other."), Index),
					TEXT("invalid_role")));
			}
			FString Label = Str(Entry, TEXT("label"));
			if (Label.IsEmpty())
			{
				// Default labels come from the role, or from the one-based position for "other".
				// The third reference with neither role nor label becomes "ref3"; one with role
				// "style" becomes "style".
				Label = Role == TEXT("other") ? FString::Printf(TEXT("ref%d"), Index + 1) : Role;
			}
			// Cleaning comes before the duplicate test, since two different texts may clean to the
			// same label. Default labels go through it too, so two "style" references without
			// labels of their own are refused as duplicates.
			Label = FTeskuSceneImages::CleanReferenceLabel(Label);
			if (Labels.Contains(Label))
			{
				return MakeError(SceneRefusal(FString::Printf(TEXT("Two references share the label '%s'."), *Label), TEXT("duplicate_label")));
			}
			Labels.Add(Label);
			// Label and role are written back even when they were defaulted, so leaving out a role
			// and giving "other" produce the same request.
			Input.GetValue()->SetStringField(TEXT("label"), Label);
			Input.GetValue()->SetStringField(TEXT("role"), Role);
			Checked.Add(MakeShared<FJsonValueObject>(Input.GetValue()));
		}
		return MakeValue(MoveTemp(Checked));
	}

	/** The text two requests are compared by: members sorted, no white space. */
	FString CanonicalJson(const TSharedPtr<FJsonValue>& Value)
	{
		// A missing value and a JSON null give the same text, so a null source compares equal
		// whether it was just built or read back from a journal.
		if (!Value.IsValid())
		{
			return TEXT("null");
		}
		switch (Value->Type)
		{
		case EJson::String:
		{
			FString Text = Value->AsString();
			return TEXT("\"") + Text.ReplaceCharWithEscapedCharInline() + TEXT("\"");
		}
		// Numbers pass through a double, so 1 and 1.0 both come out as "1.0".
		case EJson::Number: return FString::SanitizeFloat(Value->AsNumber());
		case EJson::Boolean: return Value->AsBool() ? TEXT("true") : TEXT("false");
		case EJson::Array:
		{
			TArray<FString> Parts;
			// Elements keep their order, so the same references in another order count as a
			// different request.
			for (const TSharedPtr<FJsonValue>& Element : Value->AsArray()) { Parts.Add(CanonicalJson(Element)); }
			return TEXT("[") + FString::Join(Parts, TEXT(",")) + TEXT("]");
		}
		case EJson::Object:
		{
			TArray<FString> Keys;
			Value->AsObject()->Values.GetKeys(Keys);
			// Member order depends on how an object was built or parsed, so the keys are sorted
			// first. {"b":1,"a":true} and {"a":true,"b":1} both give {"a":true,"b":1.0}.
			Keys.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
			TArray<FString> Parts;
			for (const FString& Key : Keys) { Parts.Add(TEXT("\"") + Key + TEXT("\":") + CanonicalJson(Value->AsObject()->TryGetField(Key))); }
			return TEXT("{") + FString::Join(Parts, TEXT(",")) + TEXT("}");
		}
		default: return TEXT("null");
		}
	}

	// Cuts the prompt at white space and joins the words with single spaces, so "  a red \n chair
	// " becomes "a red chair". Line breaks and extra spaces thus neither make a repeated request
	// look different nor count toward the prompt's length.
	FString NormalizedPrompt(const FString& Prompt)
	{
		TArray<FString> Words;
		Prompt.ParseIntoArrayWS(Words);
		return FString::Join(Words, TEXT(" "));
	}

	// Gives JSON null when there is no price table, no such price or a price that is not a number,
	// so that an unknown price cannot be taken for a free operation. The type is tested first
	// because TryGetNumber would also convert a numeric string.
	TSharedPtr<FJsonValue> PriceOrNull(const TSharedPtr<FJsonObject>& Prices, const TCHAR* Name)
	{
		double Price = 0.0;
		const TSharedPtr<FJsonValue> Value = Prices.IsValid() ? Prices->TryGetField(Name) : TSharedPtr<FJsonValue>();
		if (Value.IsValid() && Value->Type == EJson::Number && Value->TryGetNumber(Price))
		{
			return MakeShared<FJsonValueNumber>(Price);
		}
		return MakeShared<FJsonValueNull>();
	}

	TArray<TSharedPtr<FJsonValue>> JsonWords(std::initializer_list<const TCHAR*> Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const TCHAR* Text : Texts) { Out.Add(MakeShared<FJsonValueString>(Text)); }
		return Out;
	}

	TSharedPtr<FJsonObject> DescribedObject(std::initializer_list<TPair<const TCHAR*, const TCHAR*>> Members)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		for (const TPair<const TCHAR*, const TCHAR*>& Member : Members) { Object->SetStringField(Member.Key, Member.Value); }
		return Object;
	}

	// Passed to the job manager with each scene image job. It ignores which job it was given, as
	// the credits belong to the account and not to a job.
	void RefreshCreditsAfterJob(const FTeskuJob&)
	{
		FTeskuCommandRegistry::Get().Execute(FName(TEXT("refresh_credits")), MakeShared<FJsonObject>(), ETeskuScope::Local, 120.0);
	}
}

// One instance, made at the first call. It has to be shared because JobIdByRequest, which links
// request ids to jobs, lives in it.
FTeskuSceneImages& FTeskuSceneImages::Get()
{
	static FTeskuSceneImages Service;
	return Service;
}

// An absolute folder under the project's Saved directory. Result finds past requests by listing
// the .json files here, each named after its request id.
FString FTeskuSceneImages::JournalDir()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("scene_images")));
}

TValueOrError<FTeskuSceneImageReply, FTeskuError> FTeskuSceneImages::Generate(const FString& Prompt, const FString& Mode,
	const TArray<TSharedPtr<FJsonValue>>& References, const FString& RequestId)
{
	// The default is filled in before the request is built, so an omitted mode and "scene" compare
	// as the same request when the id comes again.
	const FString Given = Mode.IsEmpty() ? FString(TEXT("scene")) : Mode;
	if (Given != TEXT("scene") && Given != TEXT("object"))
	{
		return MakeError(SceneRefusal(TEXT("mode must be one of ['scene', 'object']."), TEXT("invalid_mode")));
	}
	return Request(TEXT("generate"), Prompt, Given, nullptr, References, RequestId);
}

TValueOrError<FTeskuSceneImageReply, FTeskuError> FTeskuSceneImages::Edit(const TSharedPtr<FJsonObject>& Source, const FString& Prompt,
	const TArray<TSharedPtr<FJsonValue>>& References, const FString& RequestId)
{
	// The source is checked before Request runs, so a bad source is reported ahead of a missing
	// session or project. The checked copy, not the caller's object, goes into the request.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Checked = CheckImageInput(Source, TEXT("source"));
	if (Checked.HasError())
	{
		return MakeError(Checked.StealError());
	}
	return Request(TEXT("edit"), Prompt, FString(), Checked.GetValue(), References, RequestId);
}

// Shared path of Generate and Edit. It checks the session, project and references, builds the
// request object, then lets the journal and any running job of that id decide between a refusal,
// an existing answer and a new job. The reply carries either Job or Result.
TValueOrError<FTeskuSceneImageReply, FTeskuError> FTeskuSceneImages::Request(const FString& Kind, const FString& Prompt, const FString& Mode,
	const TSharedPtr<FJsonObject>& Source, const TArray<TSharedPtr<FJsonValue>>& References, const FString& GivenId)
{
	using namespace UE::Tesku::SceneImages;
	// Looking for a running job and recording a new one are separate steps on JobIdByRequest with
	// no lock. Keeping to one thread stops two calls with the same id from both finding nothing
	// and both starting a job.
	checkf(IsInGameThread(), TEXT("Scene image requests are made on the game thread."));
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	// Needed even when the id turns out to have a journal, although the journal's own project is
	// then used instead.
	const FTeskuStudioProject Target = FTeskuGenerateService::Get().SaveTarget();
	if (Target.ProjectId.IsEmpty())
	{
		return MakeError(SceneRefusal(FTeskuGenerateService::NoProjectMessage(), TEXT("no_project")));
	}
	TValueOrError<TArray<TSharedPtr<FJsonValue>>, FTeskuError> Checked = CheckReferences(References);
	if (Checked.HasError())
	{
		return MakeError(Checked.StealError());
	}

	const FString NormalPrompt = NormalizedPrompt(Prompt);
	// These five members are what makes two requests the same. Adding a member here makes journals
	// already on disk conflict with a repeat of their own request.
	const TSharedPtr<FJsonObject> RequestObject = MakeShared<FJsonObject>();
	RequestObject->SetStringField(TEXT("kind"), Kind);
	RequestObject->SetStringField(TEXT("mode"), Mode);
	RequestObject->SetStringField(TEXT("prompt"), NormalPrompt);
	RequestObject->SetField(TEXT("source"), Source.IsValid() ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueObject>(Source)) : MakeShared<FJsonValueNull>());
	RequestObject->SetArrayField(TEXT("references"), Checked.GetValue());

	// A made-up id is 32 lowercase hex digits, within the 64 allowed. A given id is trimmed the
	// same way in Result, so both methods reach the same journal.
	const FString RequestId = GivenId.IsEmpty() ? FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower() : GivenId.TrimStartAndEnd();
	if (!IsValidRequestId(RequestId))
	{
		return MakeError(SceneRefusal(TEXT("request_id must be 1-64 letters, digits, '-' or '_'."), TEXT("invalid_request_id")));
	}
	// There are three outcomes: an error, a journal, or a valid result holding a null pointer,
	// which means the id has not been used yet.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Read = ReadJournal(RequestId);
	if (Read.HasError())
	{
		return MakeError(Read.StealError());
	}
	TSharedPtr<FJsonObject> Journal = Read.StealValue();
	if (Journal.IsValid())
	{
		const TSharedPtr<FJsonObject> Kept = Obj(Journal, TEXT("request"));
		// Without the request it was made for, a journal cannot say whether this is the same one.
		if (!Kept.IsValid())
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("Could not read the journal of '%s'."), *RequestId), TEXT("journal_unreadable")));
		}
		// Compared before the job lookup, so an id reused with another prompt is refused even
		// while its first job is still running.
		if (CanonicalJson(MakeShared<FJsonValueObject>(Kept)) != CanonicalJson(MakeShared<FJsonValueObject>(RequestObject)))
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("request_id '%s' was used for a different request; use a new id."), *RequestId), TEXT("request_conflict")));
		}
	}

	FTeskuSceneImageReply Reply;
	Reply.RequestId = RequestId;
	// A running job is handed back as it is, which keeps two jobs from working on one journal. A
	// job that has ended falls through, and the journal's status decides.
	if (const TSharedPtr<FTeskuJob> Running = FindRequestJob(RequestId); Running.IsValid() && !Running->IsTerminal())
	{
		Reply.bResumed = true;
		Reply.Job = Running;
		return MakeValue(MoveTemp(Reply));
	}

	FTeskuGraphRef Graph;
	FString ProjectName;
	if (Journal.IsValid())
	{
		// A finished request is answered from its journal without a job. Any other status, such as
		// "pending", goes on to start one.
		if (Str(Journal, TEXT("status")) == TEXT("succeeded"))
		{
			Reply.bResumed = true;
			Reply.Result = BuildRequestView(Journal, nullptr);
			return MakeValue(MoveTemp(Reply));
		}
		// A request goes on in the project it began in, whatever Save to says now.
		const TSharedPtr<FJsonObject> Project = Obj(Journal, TEXT("project"));
		Graph = FTeskuGraphRef(Str(Project, TEXT("project_id")), Str(Project, TEXT("graph_id")));
		ProjectName = Str(Project, TEXT("name"));
	}
	else
	{
		TArray<TSharedPtr<FJsonObject>> ReferenceObjects;
		for (const TSharedPtr<FJsonValue>& Value : Checked.GetValue()) { ReferenceObjects.Add(Value->AsObject()); }
		// Composed before the journal exists, so a prompt refused here leaves nothing behind and
		// the same id can be used again with a corrected text.
		TValueOrError<FString, FTeskuError> Composed = Compose(NormalPrompt, ReferenceObjects, {});
		if (Composed.HasError())
		{
			return MakeError(Composed.StealError());
		}
		Graph = Target.Graph();
		ProjectName = Target.Name;
		Journal = MakeShared<FJsonObject>();
		Journal->SetStringField(TEXT("request_id"), RequestId);
		Journal->SetObjectField(TEXT("request"), RequestObject);
		Journal->SetStringField(TEXT("status"), TEXT("pending"));
		const TSharedPtr<FJsonObject> Project = MakeShared<FJsonObject>();
		Project->SetStringField(TEXT("project_id"), Graph.ProjectId);
		Project->SetStringField(TEXT("graph_id"), Graph.GraphId);
		Project->SetStringField(TEXT("name"), ProjectName);
		Journal->SetObjectField(TEXT("project"), Project);
		Journal->SetNumberField(TEXT("submitted_prompt_length"), Composed.GetValue().Len());
		Journal->SetStringField(TEXT("created_at"), UtcStamp());
		// Starts empty on purpose: whether any step is recorded here is how a resumed request is
		// told from a new one below.
		Journal->SetObjectField(TEXT("steps"), MakeShared<FJsonObject>());
		// Not checked: a job that finds no journal says so.
		WriteJournal(RequestId, Journal);
	}
	const TSharedPtr<FJsonObject> Steps = Obj(Journal, TEXT("steps"));
	// True only when an earlier job recorded at least one step. A journal whose job never got that
	// far is reported as a fresh start.
	Reply.bResumed = Steps.IsValid() && Steps->Values.Num() > 0;

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("request_id"), RequestId);
	Params->SetStringField(TEXT("kind"), Kind);
	Params->SetStringField(TEXT("mode"), Mode);
	// The callback owns copies of the settings, graph, project name and timings, so it does not
	// depend on this call's locals. The prompt and references are not passed; the job has only the
	// request id to reach them by.
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("scene_image_") + Kind, Params, NAME_None, FString(),
		TEXT("Scene image: starting..."),
		[Settings = Session.StealValue(), RequestId, Graph, ProjectName, Timings = FTeskuGenerateService::Get().Timings](FTeskuJobContext& Context)
		{ return RunSceneImageRequest(Context, Settings, RequestId, Graph, ProjectName, Timings); },
		&RefreshCreditsAfterJob);
	if (Started.HasError())
	{
		return MakeError(Started.StealError());
	}
	// Add replaces an older entry, so after a restart the id leads to the newest job. It comes
	// after the error check, so a failed start leaves the earlier entry in place.
	JobIdByRequest.Add(RequestId, Started.GetValue()->Id);
	Reply.Job = Started.GetValue();
	return MakeValue(MoveTemp(Reply));
}

// Knows only jobs started through this instance. After an editor restart the map is empty and a
// request's state comes from its journal alone.
TSharedPtr<FTeskuJob> FTeskuSceneImages::FindRequestJob(const FString& RequestId) const
{
	const FString* JobId = JobIdByRequest.Find(RequestId);
	return JobId ? FTeskuJobManager::Get().Find(*JobId) : TSharedPtr<FTeskuJob>();
}

// With an id, returns the full view of that request; without one, returns short summaries of the
// latest requests, newest first, under "requests".
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuSceneImages::Result(const FString& GivenId, int32 Limit) const
{
	using namespace UE::Tesku::SceneImages;
	if (!GivenId.IsEmpty())
	{
		const FString RequestId = GivenId.TrimStartAndEnd();
		if (!IsValidRequestId(RequestId))
		{
			return MakeError(SceneRefusal(TEXT("request_id must be 1-64 letters, digits, '-' or '_'."), TEXT("invalid_request_id")));
		}
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Read = ReadJournal(RequestId);
		if (Read.HasError())
		{
			return MakeError(Read.StealError());
		}
		// No journal is an error here, while Request takes the same answer as leave to begin a new
		// one.
		if (!Read.GetValue().IsValid())
		{
			return MakeError(SceneRefusal(FString::Printf(TEXT("No scene image request '%s'."), *RequestId), TEXT("not_found")));
		}
		return MakeValue(BuildRequestView(Read.GetValue(), FindRequestJob(RequestId)));
	}

	const FString Dir = JournalDir();
	TArray<FString> Names;
	IFileManager::Get().FindFiles(Names, *FPaths::Combine(Dir, TEXT("*.json")), true, false);
	TMap<FString, FDateTime> Times;
	// Times are read once up front, so sorting does not go to the disk for each comparison and a
	// journal written meanwhile cannot upset the order.
	for (const FString& Name : Names) { Times.Add(Name, IFileManager::Get().GetTimeStamp(*FPaths::Combine(Dir, Name))); }
	Names.Sort([&Times](const FString& A, const FString& B) { return Times[A] > Times[B]; });

	// Zero or a negative limit still gives one summary.
	const int32 Wanted = FMath::Max(Limit, 1);
	TArray<TSharedPtr<FJsonValue>> Summaries;
	for (const FString& Name : Names)
	{
		if (Summaries.Num() >= Wanted)
		{
			break;
		}
		const FString RequestId = FPaths::GetBaseFilename(Name);
		// A file whose name is not a valid id is skipped without being read, as ReadJournal goes
		// by id. Skipped and unreadable files do not count toward the limit, so older journals
		// fill their places.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Read = IsValidRequestId(RequestId) ? ReadJournal(RequestId) : MakeValue(TSharedPtr<FJsonObject>());
		if (Read.HasError() || !Read.GetValue().IsValid())
		{
			continue;
		}
		const TSharedPtr<FJsonObject> View = BuildRequestView(Read.GetValue(), FindRequestJob(RequestId));
		const TSharedPtr<FJsonObject> Summary = MakeShared<FJsonObject>();
		for (const TCHAR* Key : {TEXT("request_id"), TEXT("status"), TEXT("kind"), TEXT("mode"), TEXT("node"), TEXT("image_asset_id"), TEXT("image_path"),
				 TEXT("width"), TEXT("height"), TEXT("prompt"), TEXT("updated_at")})
		{
			// Missing members are written as null, so each summary has the same keys whatever
			// stage its request reached.
			const TSharedPtr<FJsonValue> Value = View->TryGetField(Key);
			Summary->SetField(Key, Value.IsValid() ? Value : MakeShared<FJsonValueNull>());
		}
		Summaries.Add(MakeShared<FJsonValueObject>(Summary));
	}
	const TSharedPtr<FJsonObject> Answer = MakeShared<FJsonObject>();
	Answer->SetArrayField(TEXT("requests"), Summaries);
	return MakeValue(Answer);
}

// Describes what the service accepts, for a caller that wants to know before making a request.
// Much of it is fixed text that repeats rules enforced elsewhere, so it must be changed along with
// them.
TSharedPtr<FJsonObject> FTeskuSceneImages::Options() const
{
	const TSharedPtr<FJsonObject> Prices = FTeskuAccountState::Get().Prices();
	const TSharedPtr<FJsonObject> Options = MakeShared<FJsonObject>();
	Options->SetField(TEXT("save_to"), FTeskuGenerateService::Get().SaveToStateJson()->TryGetField(TEXT("save_to")));

	// The member names are the mode values Generate accepts.
	const TSharedPtr<FJsonObject> Modes = MakeShared<FJsonObject>();
	Modes->SetObjectField(TEXT("scene"), DescribedObject({{TEXT("node_type"), TEXT("image-generate-scene")}, {TEXT("aspect"), TEXT("16:9, fixed by Tesku (1376x768 in testing)")},
											 {TEXT("note"), TEXT("A scene image cannot feed 3D generation in Tesku; model from it in Unreal.")}}));
	Modes->SetObjectField(TEXT("object"), DescribedObject({{TEXT("node_type"), TEXT("image-generation")},
											  {TEXT("aspect"), TEXT("set by Tesku (1024x1024 in testing); read width and height from the result")},
											  {TEXT("note"), TEXT("One object, as the Create panel makes.")}}));
	// Both operations share one limit, the same that CheckReferences enforces; only the input the
	// references are linked to differs.
	const auto References = [](const TCHAR* LinkedTo)
	{
		const TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
		Object->SetNumberField(TEXT("max"), MaxReferences);
		Object->SetStringField(TEXT("linked_to"), LinkedTo);
		return Object;
	};
	const TSharedPtr<FJsonObject> Generate = MakeShared<FJsonObject>();
	Generate->SetStringField(TEXT("command"), TEXT("generate_scene_image"));
	Generate->SetObjectField(TEXT("modes"), Modes);
	Generate->SetObjectField(TEXT("references"), References(TEXT("the node's image input")));
	Generate->SetField(TEXT("credits"), PriceOrNull(Prices, TEXT("image_generation")));
	const TSharedPtr<FJsonObject> Edit = MakeShared<FJsonObject>();
	Edit->SetStringField(TEXT("command"), TEXT("edit_scene_image"));
	Edit->SetStringField(TEXT("source"), TEXT("exactly one: a node_id in the project (any node holding an image) or an image_path"));
	Edit->SetStringField(TEXT("aspect"), TEXT("keeps the source image's size"));
	Edit->SetObjectField(TEXT("references"), References(TEXT("the image-edit node's references input")));
	Edit->SetField(TEXT("credits"), PriceOrNull(Prices, TEXT("image_edit")));
	const TSharedPtr<FJsonObject> Operations = MakeShared<FJsonObject>();
	Operations->SetObjectField(TEXT("generate"), Generate);
	Operations->SetObjectField(TEXT("edit"), Edit);
	Options->SetObjectField(TEXT("operations"), Operations);

	Options->SetStringField(TEXT("credits_note"), TEXT("Prices as last fetched; null until refresh_pricing has run."));
	Options->SetArrayField(TEXT("reference_roles"), JsonWords({TEXT("layout"), TEXT("appearance"), TEXT("subject"), TEXT("style"), TEXT("other")}));
	const TSharedPtr<FJsonObject> Prompt = MakeShared<FJsonObject>();
	Prompt->SetNumberField(TEXT("min"), FTeskuStudioApi::PromptMinLength);
	Prompt->SetNumberField(TEXT("max"), FTeskuStudioApi::PromptMaxLength);
	// The 11 fixed characters are "@[" (2), "](" (2), "asset:" (6) and ")" (1). A reference
	// labelled "layout" therefore takes 17 characters plus the id, against 7 for "@layout" as
	// typed.
	Prompt->SetStringField(TEXT("counted_on"), FString::Printf(TEXT("the text as sent: each @label becomes @[label](asset:<id>), %d characters plus the label"), 11 + UuidLength));
	Options->SetObjectField(TEXT("prompt"), Prompt);
	const TSharedPtr<FJsonObject> Files = MakeShared<FJsonObject>();
	Files->SetArrayField(TEXT("formats"), JsonWords({TEXT(".png"), TEXT(".jpg"), TEXT(".jpeg"), TEXT(".webp")}));
	Files->SetNumberField(TEXT("max_bytes"), (double)FTeskuStudioApi::MaxImageBytes);
	Files->SetNumberField(TEXT("max_side_px"), MaxImageSide);
	Options->SetObjectField(TEXT("image_files"), Files);
	Options->SetArrayField(TEXT("not_supported"), JsonWords({TEXT("aspect ratio or resolution choice"), TEXT("seed"), TEXT("negative prompt"), TEXT("exact camera moves"),
												  TEXT("locked geometry between images")}));
	Options->SetStringField(TEXT("resume"), TEXT("Send the same request_id again: it polls the run it has and never submits twice."));
	return Options;
}
