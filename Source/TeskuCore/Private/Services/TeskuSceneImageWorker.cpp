/*
 * Takes one scene image request from its journal to an image file on disk. Run loads the journal
 * and the project's graph, then places the inputs, places the target node with its links, submits,
 * waits for the image and downloads it, in that order. The steps share the journal, write down
 * what they achieve and skip what is already written there, so a later pass goes on where the last
 * one stopped. A step that returns a set optional ends the job with it; an empty one lets the next
 * step start. A submit whose answer was lost is looked for on the node and not sent again, since a
 * run costs money.
 */
#include "TeskuSceneImageWorker.h"

#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Services/TeskuSceneImages.h"
#include "Storage/TeskuFiles.h"
#include "TeskuSceneImageGraph.h"
#include "TeskuSceneImageJournal.h"

namespace UE::Tesku::SceneImages
{
	namespace
	{
		using FViewResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

		const TCHAR* const ResumedNote = TEXT("Resumed the run already on the node; nothing was resubmitted.");
		const TCHAR* const UncertainMessage =
			TEXT("Tesku may already have this run: its answer to the submit was lost, and the node shows no run or image yet. It is not submitted again, "
				 "since that could pay for a second image. Send the same request_id later to look again; to run it anyway, send a new request_id.");

		/** One image input: its key in the journal, what the request says of it, its row and socket. */
		struct FInput
		{
			// "source" or "reference:" plus the label. The same key files the input under both
			// "inputs" and "links" in the steps.
			FString Key;
			// The request's own object inside the journal, not a copy, so it is only read here.
			TSharedPtr<FJsonObject> Spec;
			// Always part of the key used to look for an existing link, but sent to CreateLink for
			// edits only.
			FString Socket;
		};

		// What a node shows of a run. Either id alone is proof that a submission got through.
		struct FProbe
		{
			FString ExecutionId;
			FString ImageAssetId;
			bool Shows() const { return !ExecutionId.IsEmpty() || !ImageAssetId.IsEmpty(); }
		};

		bool IsImageNodeType(const FString& Type)
		{
			for (const TCHAR* Known : {TEXT("image"), TEXT("image-generation"), TEXT("image-generate-scene"), TEXT("image-generate-blank"), TEXT("image-edit")})
			{
				if (Type == Known) { return true; }
			}
			return false;
		}

		/** The service said no to the run: nothing was made, so it may be asked for again. */
		bool IsRefusal(const FTeskuError& Error)
		{
			// Errors of these kinds count as a refusal whatever their HTTP status, so they are
			// tested before the list.
			if (Error.Kind == ETeskuErrorKind::Auth || Error.Kind == ETeskuErrorKind::Plan) { return true; }
			// Left out on purpose are answers after which a run may still exist, such as 500, 503
			// or no status at all. Submit treats those as a lost answer, so adding a status here
			// allows a second paid submit after it.
			for (const int32 Status : {400, 402, 403, 404, 409, 413, 422, 429})
			{
				if (Error.Status == Status) { return true; }
			}
			return false;
		}

		TValueOrError<FProbe, FTeskuError> ProbeNode(const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph, const FString& NodeId)
		{
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = Api.FetchNode(Graph, NodeId);
			if (Node.HasError()) { return MakeError(Node.StealError()); }
			FProbe Probe;
			// A null node gives an empty probe and no error, so the caller reads it as "nothing to
			// see yet".
			if (Node.GetValue().IsValid())
			{
				Probe.ExecutionId = FTeskuStudioApi::FieldText(FTeskuStudioApi::NodeProperties(Node.GetValue()), FTeskuStudioApi::ExecutionIdProperty());
				Probe.ImageAssetId = FTeskuStudioApi::NodeImageAsset(Node.GetValue());
			}
			return MakeValue(MoveTemp(Probe));
		}

		/** "RUNNING" reads "Running". */
		FString StatusWord(const FString& Status)
		{
			return Status.IsEmpty() ? Status : Status.Left(1).ToUpper() + Status.Mid(1).ToLower();
		}

		// The type is read from the bytes, with the length tested before any index is used.
		// Whatever matches neither test is named .png.
		FString DownloadedExtension(const TArray<uint8>& Bytes)
		{
			if (Bytes.Num() >= 3 && Bytes[0] == 0xFF && Bytes[1] == 0xD8) { return TEXT(".jpg"); }
			if (Bytes.Num() >= 12 && Bytes[0] == 'R' && Bytes[8] == 'W') { return TEXT(".webp"); }
			return TEXT(".png");
		}

		/** The job's walk through one request; each member is one step of it. */
		class FWorker
		{
		public:
			// Context and Settings are held by reference and must outlive the worker; the other
			// arguments are copied.
			FWorker(FTeskuJobContext& InContext, const FTeskuEffectiveSettings& InSettings, const FString& InRequestId, const FTeskuGraphRef& InGraph,
				const FString& InProjectName, const FTeskuStudioTimings& InTimings)
				: Context(InContext), Settings(InSettings), RequestId(InRequestId), GraphRef(InGraph), ProjectName(InProjectName), Timings(InTimings),
				  Client(InSettings.ApiKey, InSettings.ApiEndpoint), Api(Client, InContext.CancelFlag())
			{
			}

			FViewResult Run();

		private:
			bool Save() { return SaveJournal(RequestId, Journal); }
			/** A failed service call: recorded, and the job ends with what FailStep gives. */
			FViewResult Fail(FTeskuError Error) { return MakeError(FailStep(RequestId, Journal, Context, MoveTemp(Error))); }
			/** The job ends with the error as it is, the journal as it stood shown in the result. */
			FViewResult Stop(FTeskuError Error)
			{
				// The view is built here, so a caller must set the status and error in the journal
				// before it stops.
				Context.MutableJob().SetResult(BuildRequestView(Journal, nullptr));
				return MakeError(MoveTemp(Error));
			}
			FViewResult StopService(const FString& Message, const TCHAR* Code) { return Stop(FTeskuError::Service(Message, Code)); }
			FViewResult NotSaved() { return StopService(FString::Printf(TEXT("Could not write %s."), *JournalPath(RequestId)), TEXT("storage")); }
			// The JSON objects are shared, so what EnsureNode writes reaches this worker's
			// journal. Call it once Run has filled the members.
			FNodeContext NodeContext() const { return FNodeContext{RequestId, Journal, Steps, Graph, &Api, GraphRef}; }

			TOptional<FViewResult> PlaceInputs();
			TOptional<FViewResult> PlaceNodeAndLinks();
			TOptional<FViewResult> Submit(const FString& Composed, const TArray<FString>& ReferenceIds, FString& OutExecutionId);
			TOptional<FViewResult> WaitAndRead(const FString& ExecutionId, FString& OutImage);
			FViewResult Download(const FString& Image);

			FTeskuJobContext& Context;
			const FTeskuEffectiveSettings& Settings;
			const FString RequestId;
			const FTeskuGraphRef GraphRef;
			const FString ProjectName;
			const FTeskuStudioTimings Timings;
			// Client has to stay declared above Api: members are initialised in order of
			// declaration, and Api is built from Client.
			const FTeskuHttpClient Client;
			const FTeskuStudioApi Api;

			// The root object. Request and Steps point inside it, so saving the journal saves them
			// too.
			TSharedPtr<FJsonObject> Journal;
			TSharedPtr<FJsonObject> Request;
			TSharedPtr<FJsonObject> Steps;
			// The graph as it was when the job began. Nodes and links made during this pass are
			// not in it.
			TSharedPtr<FJsonObject> Graph;
			bool bEdit = false;
			FGraphPoint Layout;
			TArray<FInput> Inputs;
			// Empty until PlaceNodeAndLinks has run; the submit, the probes and the final read
			// depend on it.
			FString NodeId;
		};

		FViewResult FWorker::Run()
		{
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Read = ReadJournal(RequestId);
			// Until the request is known to be readable, errors are returned bare, with no view
			// and nothing written.
			if (Read.HasError()) { return MakeError(Read.StealError()); }
			Journal = Read.StealValue();
			if (!Journal.IsValid()) { return MakeError(FTeskuError::Internal(TEXT("The request's journal is gone."))); }
			Request = Obj(Journal, TEXT("request"));
			if (!Request.IsValid())
			{
				return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not read the journal of '%s'."), *RequestId), TEXT("journal_unreadable")));
			}
			Steps = ObjOrNew(Journal, TEXT("steps"));
			bEdit = Str(Request, TEXT("kind")) == TEXT("edit");

			Context.Trace(TEXT("stage"), TEXT("nodes"));
			Context.Trace(TEXT("request_id"), RequestId);
			Context.Trace(TEXT("project_id"), GraphRef.ProjectId);
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> ReadGraph = Api.GetGraph(GraphRef);
			// From here on the journal can take an error, so service failures go through Fail.
			if (ReadGraph.HasError()) { return Fail(ReadGraph.StealError()); }
			Graph = ReadGraph.StealValue();

			const TArray<TSharedPtr<FJsonValue>>* Anchor = nullptr;
			// A saved anchor is used again, so a later pass works out the same points.
			// FindOrphanNode matches within 1.0 of a point, and a new plan on a changed graph
			// could miss a node left by an earlier pass.
			if (Steps->TryGetArrayField(TEXT("layout"), Anchor) && Anchor->Num() == 2)
			{
				Layout = FGraphPoint{(*Anchor)[0]->AsNumber(), (*Anchor)[1]->AsNumber()};
			}
			else
			{
				Layout = PlanLayout(Graph, Request);
				Steps->SetArrayField(TEXT("layout"), {MakeShared<FJsonValueNumber>(Layout.X), MakeShared<FJsonValueNumber>(Layout.Y)});
				// Saved before any node is asked for, so the points of this pass are known to the
				// next.
				Save();
			}

			// The order of Inputs sets each input's row: the source, if there is one, takes row 0
			// and the references follow as the request lists them.
			if (const TSharedPtr<FJsonObject> Source = Obj(Request, TEXT("source")))
			{
				Inputs.Add(FInput{TEXT("source"), Source, FTeskuStudioApi::SocketImage()});
			}
			const TArray<TSharedPtr<FJsonValue>>* References = nullptr;
			if (Request->TryGetArrayField(TEXT("references"), References))
			{
				for (const TSharedPtr<FJsonValue>& Value : *References)
				{
					if (Value.IsValid() && Value->Type == EJson::Object)
					{
						// An edit keeps its references apart from the image being edited; a
						// generation puts all of them on the image socket.
						Inputs.Add(FInput{TEXT("reference:") + Str(Value->AsObject(), TEXT("label")), Value->AsObject(),
							bEdit ? FString(FTeskuStudioApi::SocketReferences()) : FString(FTeskuStudioApi::SocketImage())});
					}
				}
			}
			// Inputs come first, since a link needs the node ids of both its ends.
			if (TOptional<FViewResult> Ended = PlaceInputs()) { return MoveTemp(*Ended); }
			if (TOptional<FViewResult> Ended = PlaceNodeAndLinks()) { return MoveTemp(*Ended); }

			const TSharedPtr<FJsonObject> Placed = Obj(Steps, TEXT("inputs"));
			TArray<FString> ReferenceIds;
			TMap<FString, FString> IdsByLabel;
			TArray<TSharedPtr<FJsonObject>> ReferenceObjects;
			for (const FInput& Input : Inputs)
			{
				// The source is not a reference; Submit passes its image to the edit call
				// separately.
				if (Input.Key == TEXT("source")) { continue; }
				const FString Label = Str(Input.Spec, TEXT("label"));
				const FString Image = Str(Obj(Placed, *Input.Key), TEXT("image_asset_id"));
				// An uploaded input has its image id by now, so an empty one comes from a node the
				// caller named. PlaceInputs records such a node's image as the graph had it,
				// present or not.
				if (Image.IsEmpty()) { return StopService(FString::Printf(TEXT("Reference '%s' holds no image yet."), *Label), TEXT("reference_without_image")); }
				ReferenceIds.Add(Image);
				IdsByLabel.Add(Label, Image);
				ReferenceObjects.Add(Input.Spec);
			}
			if (const TSharedPtr<FJsonObject> Source = Obj(Placed, TEXT("source")); Source.IsValid() && Str(Source, TEXT("image_asset_id")).IsEmpty())
			{
				return StopService(TEXT("The source node holds no image yet."), TEXT("source_without_image"));
			}
			TValueOrError<FString, FTeskuError> Composed = FTeskuSceneImages::Compose(Str(Request, TEXT("prompt")), ReferenceObjects, IdsByLabel);
			// Stop and not Fail: this is no service call, so the journal's error is left alone.
			if (Composed.HasError()) { return Stop(Composed.StealError()); }
			Steps->SetStringField(TEXT("submitted_prompt"), Composed.GetValue());
			Journal->SetNumberField(TEXT("submitted_prompt_length"), Composed.GetValue().Len());
			// Saved before the submit, so the view can show the composed prompt even if the run is
			// refused.
			Save();

			FString ExecutionId = Str(Steps, TEXT("execution_id"));
			// Either id means there is already a run. An adopted run may have left only the image
			// id, so testing the execution id alone could pay twice.
			if (ExecutionId.IsEmpty() && Str(Steps, TEXT("image_asset_id")).IsEmpty())
			{
				if (TOptional<FViewResult> Ended = Submit(Composed.GetValue(), ReferenceIds, ExecutionId)) { return MoveTemp(*Ended); }
			}
			Context.Trace(TEXT("execution_id"), ExecutionId);
			FString Image;
			if (TOptional<FViewResult> Ended = WaitAndRead(ExecutionId, Image)) { return MoveTemp(*Ended); }
			return Download(Image);
		}

		// An uploaded input goes through upload, node, binding and "ready", with a save after
		// each. If a pass ends after the upload, the next one finds the image id and goes straight
		// to the node.
		TOptional<FViewResult> FWorker::PlaceInputs()
		{
			const TSharedPtr<FJsonObject> Placed = ObjOrNew(Steps, TEXT("inputs"));
			for (int32 Row = 0; Row < Inputs.Num(); ++Row)
			{
				const FInput& Input = Inputs[Row];
				TSharedPtr<FJsonObject> Entry = Obj(Placed, *Input.Key);
				if (Flag(Entry, TEXT("ready"))) { continue; }

				const FString ExistingId = Str(Input.Spec, TEXT("node_id")).TrimStartAndEnd();
				// A node id wins over an image path when the request gives both. Such a node is
				// only looked up, never created or changed.
				if (!ExistingId.IsEmpty())
				{
					const TSharedPtr<FJsonObject> Node = FTeskuStudioApi::FindNode(Graph, ExistingId);
					if (!Node.IsValid())
					{
						return StopService(FString::Printf(TEXT("The %s node %s is not in this project's graph. Pick the project it is in with set_save_project, or pass an image_path."),
											   *Input.Key, *ExistingId),
							TEXT("node_not_in_project"));
					}
					const FString Type = FTeskuStudioApi::FieldText(Node, TEXT("type"));
					if (!IsImageNodeType(Type))
					{
						return StopService(FString::Printf(TEXT("The %s node is a %s node, which holds no image."), *Input.Key, *Type), TEXT("not_an_image_node"));
					}
					Entry = MakeShared<FJsonObject>();
					Entry->SetStringField(TEXT("node_id"), ExistingId);
					Entry->SetStringField(TEXT("node_type"), Type);
					Entry->SetStringField(TEXT("image_asset_id"), FTeskuStudioApi::NodeImageAsset(Node));
					Entry->SetBoolField(TEXT("uploaded"), false);
					Entry->SetBoolField(TEXT("ready"), true);
					Placed->SetObjectField(Input.Key, Entry);
					Save();
					continue;
				}

				const FString Path = Str(Input.Spec, TEXT("image_path"));
				if (!Entry.IsValid())
				{
					Entry = MakeShared<FJsonObject>();
					Entry->SetStringField(TEXT("node_type"), FTeskuStudioApi::NodeImage());
					Entry->SetBoolField(TEXT("uploaded"), true);
					Entry->SetStringField(TEXT("image_path"), Path);
					// The entry joins the journal before the upload, so the first save after it
					// carries the image id along.
					Placed->SetObjectField(Input.Key, Entry);
				}
				if (Str(Entry, TEXT("image_asset_id")).IsEmpty())
				{
					Context.Progress(FString::Printf(TEXT("Scene image: uploading %s..."), *FPaths::GetCleanFilename(Path)), -1.0f);
					// Checked when the request came; the file may have changed since, so it is held to the limit again.
					TArray<uint8> Bytes;
					// Measured before loading, so that a huge file is not read into memory.
					// FileSize gives -1 for a missing file, which passes this test and then fails
					// at the load as file_not_found.
					if (IFileManager::Get().FileSize(*Path) > FTeskuStudioApi::MaxImageBytes)
					{
						return StopService(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large"));
					}
					if (!FFileHelper::LoadFileToArray(Bytes, *Path))
					{
						return StopService(FString::Printf(TEXT("Could not read %s."), *Path), TEXT("file_not_found"));
					}
					// The file may have grown between the two calls, so the bytes actually loaded
					// are measured as well.
					if (Bytes.Num() > FTeskuStudioApi::MaxImageBytes)
					{
						return StopService(TEXT("Images must be 5 MB or smaller."), TEXT("file_too_large"));
					}
					TValueOrError<FString, FTeskuError> Uploaded = Api.UploadImage(Bytes, FPaths::GetCleanFilename(Path));
					if (Uploaded.HasError()) { return Fail(Uploaded.StealError()); }
					Entry->SetStringField(TEXT("image_asset_id"), Uploaded.GetValue());
					// Saved before a node is made, so a failure from here on does not lead to a
					// second upload.
					Save();
				}
				if (Str(Entry, TEXT("node_id")).IsEmpty())
				{
					bool bMarkerNotSaved = false;
					// One column left of the target and one row down per input: with the anchor at
					// (1000, 300), row 2 goes to (600, 700). The next step reads the new node's id
					// from Entry, so EnsureNode has to store it there.
					TValueOrError<FString, FTeskuError> Node = EnsureNode(NodeContext(), Entry, FTeskuStudioApi::NodeImage(),
						FGraphPoint{Layout.X - LayoutColumnStep, Layout.Y + LayoutRowStep * Row}, bMarkerNotSaved);
					// Tested before the error, because in this case no service call was made and
					// the failure is one of storage.
					if (bMarkerNotSaved) { return NotSaved(); }
					if (Node.HasError()) { return Fail(Node.StealError()); }
				}
				// A node can exist without its image if a pass ended between the two calls, so
				// binding has a marker of its own.
				if (!Flag(Entry, TEXT("bound")))
				{
					TValueOrError<void, FTeskuError> Bound = Api.SetNodeImage(GraphRef, Str(Entry, TEXT("node_id")), Str(Entry, TEXT("image_asset_id")));
					if (Bound.HasError()) { return Fail(Bound.StealError()); }
					Entry->SetBoolField(TEXT("bound"), true);
					Save();
				}
				// Set last: the test at the top of the loop skips the whole entry once it sees
				// this.
				Entry->SetBoolField(TEXT("ready"), true);
				Save();
			}
			return {};
		}

		TOptional<FViewResult> FWorker::PlaceNodeAndLinks()
		{
			NodeId = Str(Steps, TEXT("node_id"));
			if (NodeId.IsEmpty())
			{
				Context.Progress(TEXT("Scene image: adding a node in Tesku Studio..."), -1.0f);
				bool bMarkerNotSaved = false;
				// "target" plays the part an input's entry plays: it gives EnsureNode a place for
				// its creation marker.
				TValueOrError<FString, FTeskuError> Node = EnsureNode(NodeContext(), ObjOrNew(Steps, TEXT("target")),
					bEdit ? FTeskuStudioApi::NodeImageEdit() : FTeskuStudioApi::NodeImageGeneration(), Layout, bMarkerNotSaved);
				if (bMarkerNotSaved) { return NotSaved(); }
				if (Node.HasError()) { return Fail(Node.StealError()); }
				NodeId = Node.StealValue();
				Steps->SetStringField(TEXT("node_id"), NodeId);
				Save();
			}
			// The mode is set in a second call, with its own marker so that a later pass repeats
			// it if it failed. Edits have no mode to set.
			if (!bEdit && !Flag(Steps, TEXT("mode_set")))
			{
				TValueOrError<void, FTeskuError> Mode = Api.SetGenerationMode(GraphRef, NodeId, Str(Request, TEXT("mode")));
				if (Mode.HasError()) { return Fail(Mode.StealError()); }
				Steps->SetBoolField(TEXT("mode_set"), true);
				Save();
			}
			Context.Trace(TEXT("node_id"), NodeId);

			// Finds links an earlier pass made without getting to record them, so they are not
			// made twice.
			const TMap<FString, FString> Existing = GraphLinkIds(Graph);
			const TSharedPtr<FJsonObject> Links = ObjOrNew(Steps, TEXT("links"));
			const TSharedPtr<FJsonObject> Placed = Obj(Steps, TEXT("inputs"));
			for (const FInput& Input : Inputs)
			{
				if (Links->HasField(Input.Key)) { continue; }
				const FString SourceNode = Str(Obj(Placed, *Input.Key), TEXT("node_id"));
				// For node n1 linked to n9 the key reads "n1|n9|image". Generation links are
				// created without a socket name, and GraphLinkIds files those under "image", so
				// SocketImage has to be that word for the lookup to match.
				const FString Key = SourceNode + TEXT("|") + NodeId + TEXT("|") + Input.Socket;
				if (const FString* Found = Existing.Find(Key))
				{
					Links->SetStringField(Input.Key, *Found);
				}
				else
				{
					TValueOrError<FString, FTeskuError> Made = Api.CreateLink(GraphRef, SourceNode, NodeId, FString(), bEdit ? Input.Socket : FString());
					if (Made.HasError()) { return Fail(Made.StealError()); }
					Links->SetStringField(Input.Key, Made.GetValue());
				}
				// Saved per link, so a failure at the third keeps the first two.
				Save();
			}
			return {};
		}

		// The order is the point: look at the node, then at the status, put the marker on disk,
		// and only then make the paid call. On success OutExecutionId can still be empty, when the
		// node showed just an image.
		TOptional<FViewResult> FWorker::Submit(const FString& Composed, const TArray<FString>& ReferenceIds, FString& OutExecutionId)
		{
			// Writes both ids, with JSON null for the one the node does not show, so no older id
			// is left beside the new one.
			const auto Adopt = [this, &OutExecutionId](const FProbe& Found)
			{
				Steps->SetField(TEXT("execution_id"), StringOrNull(Found.ExecutionId));
				Steps->SetField(TEXT("image_asset_id"), StringOrNull(Found.ImageAssetId));
				OutExecutionId = Found.ExecutionId;
			};

			TValueOrError<FProbe, FTeskuError> First = ProbeNode(Api, GraphRef, NodeId);
			// If the node cannot be looked at, nothing is submitted and the status stays as it
			// was.
			if (First.HasError()) { return Fail(First.StealError()); }
			if (First.GetValue().Shows())
			{
				// An earlier submission got through though its answer was never recorded.
				Adopt(First.GetValue());
				Journal->SetStringField(TEXT("status"), TEXT("running"));
				Journal->SetStringField(TEXT("note"), ResumedNote);
				Save();
				return {};
			}
			const FString Status = Str(Journal, TEXT("status"));
			// Either status means an earlier pass may have sent the run, and the node shows
			// nothing to settle it. Other statuses go on, so a request that was "rejected" can be
			// submitted again under the same id.
			if (Status == TEXT("submitting") || Status == TEXT("uncertain"))
			{
				Journal->SetStringField(TEXT("status"), TEXT("uncertain"));
				Save();
				Context.Trace(TEXT("code"), TEXT("submission_uncertain"));
				return StopService(UncertainMessage, TEXT("submission_uncertain"));
			}

			const TArray<FString> Named = FTeskuSceneImages::NamedInPromptOrder(Composed, ReferenceIds);
			// The marker is on disk before the paid call goes out, or the call is not made.
			Journal->SetStringField(TEXT("status"), TEXT("submitting"));
			// Here the answer of Save decides. Without the marker, a crash during the call would
			// leave no trace of it, and the next pass could pay for a second image.
			if (!Save())
			{
				// Nothing was sent, so the old status goes back before NotSaved builds its view;
				// otherwise the view would claim a submission.
				Journal->SetStringField(TEXT("status"), Status);
				return NotSaved();
			}
			Context.Progress(TEXT("Scene image: submitting..."), -1.0f);
			TValueOrError<FString, FTeskuError> Submitted = bEdit
				? Api.RunImageEdit(GraphRef, NodeId, Str(Obj(Obj(Steps, TEXT("inputs")), TEXT("source")), TEXT("image_asset_id")), Composed, ReferenceIds, Named)
				: Api.RunImageGeneration(GraphRef, NodeId, Composed, ReferenceIds, Named);
			if (Submitted.HasValue())
			{
				OutExecutionId = Submitted.GetValue();
				Steps->SetStringField(TEXT("execution_id"), OutExecutionId);
				Journal->SetStringField(TEXT("status"), TEXT("running"));
				// Clears what an earlier refused or lost attempt left behind.
				Journal->SetField(TEXT("error"), MakeShared<FJsonValueNull>());
				Save();
				return {};
			}

			FTeskuError Error = Submitted.StealError();
			// The cancel may have come while the call was under way, so the run may exist. Marked
			// "uncertain", it makes the next pass look at the node first.
			if (Error.Kind == ETeskuErrorKind::Cancelled)
			{
				Journal->SetStringField(TEXT("status"), TEXT("uncertain"));
				Save();
				return TOptional<FViewResult>(MakeError(MoveTemp(Error)));
			}
			if (IsRefusal(Error))
			{
				// Unlike "uncertain", this status does not block a later submit.
				Journal->SetStringField(TEXT("status"), TEXT("rejected"));
				Journal->SetObjectField(TEXT("error"), ErrorObject(Error));
				Save();
				// Stop adds no prefix as FailStep does, so it is put on here. The journal keeps
				// the plain message.
				Error.Message = FString::Printf(TEXT("Scene image: %s"), *Error.Message);
				return Stop(MoveTemp(Error));
			}

			// The answer is lost: the run may exist. Look at the node before anything else.
			Journal->SetStringField(TEXT("status"), TEXT("uncertain"));
			Journal->SetObjectField(TEXT("error"), ErrorObject(Error));
			// Saved before the looking starts, so a cancel or crash during the pauses leaves the
			// request "uncertain" and not open to a new submit.
			Save();
			FProbe Found;
			// Each look comes after a pause, to give the service time to show the run. With 0
			// attempts the request goes straight to the uncertain answer.
			for (int32 Probe = 0; Probe < Timings.LostAnswerAttempts && !Found.Shows(); ++Probe)
			{
				TValueOrError<void, FTeskuError> Paused = Api.Sleep(Timings.LostAnswerRetrySeconds);
				if (Paused.HasError()) { return TOptional<FViewResult>(MakeError(Paused.StealError())); }
				TValueOrError<FProbe, FTeskuError> Looked = ProbeNode(Api, GraphRef, NodeId);
				// A failed look uses up an attempt but does not end the search.
				if (Looked.HasValue()) { Found = Looked.StealValue(); }
			}
			if (Found.Shows())
			{
				Adopt(Found);
				// The run turned up after all, so the lost answer no longer counts as an error.
				Journal->SetStringField(TEXT("status"), TEXT("running"));
				Journal->SetField(TEXT("error"), MakeShared<FJsonValueNull>());
				Save();
				return {};
			}
			Context.Trace(TEXT("code"), TEXT("submission_uncertain"));
			if (Error.Status > 0) { Context.Trace(TEXT("http_status"), Error.Status); }
			return StopService(UncertainMessage, TEXT("submission_uncertain"));
		}

		TOptional<FViewResult> FWorker::WaitAndRead(const FString& ExecutionId, FString& OutImage)
		{
			// With an image id already known, both the wait and the reads below are skipped.
			OutImage = Str(Steps, TEXT("image_asset_id"));
			if (!ExecutionId.IsEmpty() && OutImage.IsEmpty())
			{
				Context.Trace(TEXT("stage"), TEXT("scene_image"));
				Context.Progress(TEXT("Scene image: generating..."), -1.0f);
				TValueOrError<FTeskuExecutionState, FTeskuError> Ran = Api.WaitForExecution(ExecutionId, Timings.ImagePollSeconds, Timings.ImageTimeoutSeconds,
					[this](const FString& Status) { Context.Progress(FString::Printf(TEXT("Scene image: %s..."), *StatusWord(Status)), -1.0f); });
				// On a timeout the execution id and the status "running" stay in the journal, so a
				// later pass waits for the same run.
				if (Ran.HasError()) { return Fail(Ran.StealError()); }
				const FTeskuExecutionState& State = Ran.GetValue();
				if (!State.Succeeded())
				{
					const TSharedPtr<FJsonObject> RunError = MakeShared<FJsonObject>();
					RunError->SetField(TEXT("code"), StringOrNull(State.ErrorCode));
					RunError->SetField(TEXT("message"), StringOrNull(State.ErrorMessage));
					// This error carries the run's own status where ErrorObject has "http_status",
					// as the HTTP calls themselves succeeded.
					RunError->SetStringField(TEXT("status"), State.Status);
					Journal->SetObjectField(TEXT("error"), RunError);
					// Set before StopService, whose view has to show the failure.
					Journal->SetStringField(TEXT("status"), TEXT("failed"));
					Save();
					const TSharedRef<FJsonObject> Details = State.Details(TEXT("scene_image"));
					for (const auto& Field : Details->Values) { Context.Trace(Field.Key, Field.Value); }
					return StopService(FString::Printf(TEXT("Scene image failed: %s"), *State.Failure()), TEXT("run_failed"));
				}
			}
			// Makes one read more than OutputAttempts, as the image may reach the node a little
			// after the run ends: with 3 there are up to four reads and three pauses.
			for (int32 Read = 0; OutImage.IsEmpty() && Read <= Timings.OutputAttempts; ++Read)
			{
				TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = Api.FetchNode(GraphRef, NodeId);
				if (Node.HasError()) { return Fail(Node.StealError()); }
				OutImage = Node.GetValue().IsValid() ? FTeskuStudioApi::NodeImageAsset(Node.GetValue()) : FString();
				// No pause after the last read, since nothing would follow it.
				if (OutImage.IsEmpty() && Read < Timings.OutputAttempts)
				{
					TValueOrError<void, FTeskuError> Paused = Api.Sleep(Timings.OutputRetrySeconds);
					if (Paused.HasError()) { return TOptional<FViewResult>(MakeError(Paused.StealError())); }
				}
			}
			if (OutImage.IsEmpty())
			{
				// The status stays "running" with the run's id recorded, so a later pass reads the
				// node again and submits nothing.
				return Fail(FTeskuError::Api(FString::Printf(TEXT("Run finished but node %s carries no image."), *NodeId), 0, FString()));
			}
			Steps->SetStringField(TEXT("image_asset_id"), OutImage);
			// With the image id saved, a failed download can be tried again without waiting for
			// the run.
			Save();
			return {};
		}

		// Nothing in the journal skips this step: each pass that gets here fetches the file again
		// and writes over the same path if the type is unchanged.
		FViewResult FWorker::Download(const FString& Image)
		{
			Context.Progress(TEXT("Scene image: downloading..."), -1.0f);
			TValueOrError<FString, FTeskuError> Url = Api.FetchImageDownloadUrl(Image);
			if (Url.HasError()) { return Fail(Url.StealError()); }
			FTeskuRequestOptions Options;
			Options.Cancel = Context.CancelFlag();
			// Sets the size limit on the transfer itself; going over it comes back as
			// TooLargeCode, reworded below.
			Options.MaxBodyBytes = FTeskuSceneImages::MaxDownloadBytes;
			TValueOrError<TArray<uint8>, FTeskuError> Bytes = Client.DownloadBytes(Url.GetValue(), false, Options);
			if (Bytes.HasError())
			{
				if (Bytes.GetError().Code == FTeskuHttpClient::TooLargeCode())
				{
					return Fail(FTeskuError::Api(TEXT("Downloaded image is too large."), 0, FString()));
				}
				return Fail(Bytes.StealError());
			}
			// Caught here so that an empty file is not saved and reported as a success.
			if (Bytes.GetValue().IsEmpty()) { return Fail(FTeskuError::Api(TEXT("Downloaded image is empty."), 0, FString())); }

			const FTeskuStorage Storage = Settings.Storage();
			const FString Folder = Storage.AssetDir(ProjectName, Image);
			const FString Path = FPaths::Combine(Folder, TEXT("scene_image") + DownloadedExtension(Bytes.GetValue()));
			// The order counts: the path is first checked to lie under the Projects folder, and
			// only then is a folder made or a file written.
			if (!FTeskuFiles::IsInsideFolder(Path, FPaths::Combine(Storage.DownloadsDir, TEXT("Projects"))) || !IFileManager::Get().MakeDirectory(*Folder, true)
				|| !FFileHelper::SaveArrayToFile(Bytes.GetValue(), *Path))
			{
				return StopService(FString::Printf(TEXT("Could not write %s."), *Path), TEXT("storage"));
			}

			int32 Width = 0;
			int32 Height = 0;
			// An image whose size cannot be read is still a success; width and height are then
			// null.
			const bool bSized = FTeskuSceneImages::ImageSize(Bytes.GetValue(), Width, Height);
			// Reached only once the file is on disk, so "succeeded" goes with a path that was
			// really written.
			Journal->SetStringField(TEXT("status"), TEXT("succeeded"));
			Journal->SetField(TEXT("error"), MakeShared<FJsonValueNull>());
			Journal->SetStringField(TEXT("image_path"), Path);
			Journal->SetField(TEXT("width"), bSized ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(Width)) : MakeShared<FJsonValueNull>());
			Journal->SetField(TEXT("height"), bSized ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(Height)) : MakeShared<FJsonValueNull>());
			Save();
			Context.Info(TEXT("Scene image ready."));
			Context.Progress(TEXT("Scene image ready."), 1.0f);
			return MakeValue(BuildRequestView(Journal, nullptr));
		}
	}

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunSceneImageRequest(FTeskuJobContext& Context, const FTeskuEffectiveSettings& Settings,
		const FString& RequestId, const FTeskuGraphRef& Graph, const FString& ProjectName, const FTeskuStudioTimings& Timings)
	{
		// The worker lives for this call only; what a later pass needs is in the journal.
		FWorker Worker(Context, Settings, RequestId, Graph, ProjectName, Timings);
		return Worker.Run();
	}
}
