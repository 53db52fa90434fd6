// relay_state, relay_connect, relay_disconnect and share_render: the controls of the outbound
// connection to the service's agents, and this session's renders shown (with a small preview) or
// sent over that connection. Also the "relay" block of get_state and the start and stop hooks.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "CoreGlobals.h"
#include "Editor.h"
#include "HAL/PlatformMisc.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "ImageWrapperLimits.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Base64.h"
#include "Misc/CoreDelegates.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Server/TeskuRelayClient.h"
#include "Services/TeskuSessionRenders.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuSettings.h"
#include "SimReady/TeskuSimReadyTools.h"
#include "TeskuLog.h"

namespace Tesku::Private::RelayTools
{
	/** How long an upload may block its (non-game) thread. */
	constexpr double UploadTimeoutSeconds = 900.0;
	// Used when preview_px is not given; the command's description and schema text also say 512
	// and have to follow a change.
	constexpr int32 DefaultPreviewPx = 512;

	FDelegateHandle GPostInitHandle;
	FDelegateHandle GPreExitHandle;

	// The shared answer of the three relay commands and of the "relay" block in get_state. enabled
	// is the saved setting and running is the client at this moment, so they can differ:
	// relay_connect without remember starts the client and leaves enabled as it was.
	TSharedPtr<FJsonObject> RelayStateJson()
	{
		FTeskuRelayClient& Client = FTeskuRelayClient::Get();
		const TSharedPtr<FJsonObject> Out = Client.GetStatus().ToJson();
		const UTeskuSettings* Settings = UTeskuSettings::Get();
		Out->SetBoolField(TEXT("enabled"), Settings && Settings->bRelayEnabled);
		Out->SetBoolField(TEXT("running"), Client.IsRunning());
		Out->SetStringField(TEXT("app"), FTeskuRelayClient::App);
		return Out;
	}

	// Strips an address down to its lower-case host, part by part: "localhost:8080/mcp" loses the
	// path, then the port, and leaves "localhost". The order matters, because the port cut takes
	// the first colon it finds.
	FString HostOf(const FString& Address)
	{
		FString Rest = Address.TrimStartAndEnd();
		int32 Scheme = INDEX_NONE;
		// The first colon counts as the end of a scheme when "//" follows, so the port colon in
		// "localhost:8080" is left alone here.
		if (Rest.FindChar(TEXT(':'), Scheme) && Rest.Mid(Scheme, 3) == TEXT("://")) { Rest = Rest.Mid(Scheme + 3); }
		int32 Cut = INDEX_NONE;
		if (Rest.FindChar(TEXT('/'), Cut)) { Rest.LeftInline(Cut); }
		if (Rest.FindLastChar(TEXT('@'), Cut)) { Rest.RightChopInline(Cut + 1); }
		// A bracketed IPv6 host is full of colons and must be handled before the port cut:
		// "[::1]:8080" gives "::1". Without the closing bracket the host is empty.
		if (Rest.StartsWith(TEXT("[")))
		{
			Rest.FindChar(TEXT(']'), Cut);
			return Cut == INDEX_NONE ? FString() : Rest.Mid(1, Cut - 1).ToLower();
		}
		if (Rest.FindChar(TEXT(':'), Cut)) { Rest.LeftInline(Cut); }
		return Rest.ToLower();
	}

	/**
	 * An address a command may point the relay at (the API key goes there): the hosted endpoint, the
	 * API's own host, or this computer. Others are for the user to enter in the settings page.
	 */
	bool IsCommandEndpointAllowed(const FString& Endpoint, const FString& ApiRoot)
	{
		if (Endpoint.TrimStartAndEnd().IsEmpty()) { return true; }
		const FString Host = HostOf(Endpoint);
		if (Host.IsEmpty()) { return true; } // Start refuses it with its own message.
		// HostOf returns lower case without brackets, so the literals here have to be written that
		// way, ::1 rather than [::1].
		return Host == TEXT("127.0.0.1") || Host == TEXT("localhost") || Host == TEXT("::1") || Host == HostOf(FTeskuRelayClient::DefaultEndpoint())
			|| Host == HostOf(ApiRoot);
	}

	/** Writes the relay's settings; a save_failed error when the file could not be written. */
	TValueOrError<void, FTeskuError> SaveRelaySettings(UTeskuSettings& Settings, const TCHAR* Done)
	{
		// Both callers have already started or stopped the client, and a failed save does not undo
		// that; Done completes the sentence that says so.
		if (Settings.TrySaveConfig()) { return MakeValue(); }
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("The relay is %s, but the editor preferences could not be saved, so the next start does not remember it."), Done),
			TEXT("save_failed")));
	}

	FTeskuCommandResult RelayState(const TSharedPtr<FJsonObject>&) { return MakeValue(RelayStateJson()); }

	// Checks the key and the address, starts the client, and writes settings last, so an address
	// that Start refuses is not remembered.
	FTeskuCommandResult RelayConnect(const TSharedPtr<FJsonObject>& Params)
	{
		UTeskuSettings* Settings = UTeskuSettings::Get();
		const bool bEndpointGiven = FTeskuParams::Has(Params, TEXT("endpoint"));
		// Without an endpoint parameter the saved address is used, and the host test below does
		// not apply to it.
		const FString Endpoint = FTeskuParams::Str(Params, TEXT("endpoint"), Settings ? Settings->RelayEndpoint : FString());
		const FTeskuEffectiveSettings Effective = FTeskuConfig::Effective();
		if (!Effective.HasKey()) { return MakeError(FTeskuError::Auth(TEXT("Set your Tesku API key in Editor Preferences > Plugins > Tesku."), 0)); }
		if (bEndpointGiven && !IsCommandEndpointAllowed(Endpoint, Effective.ApiEndpoint))
		{
			return MakeError(FTeskuError::Policy(TEXT("A command can connect only to the hosted Tesku MCP, the Tesku API's own host or this computer; "
													  "enter another agent server in Editor Preferences > Plugins > Tesku."),
				TEXT("endpoint_not_allowed")));
		}
		TValueOrError<void, FTeskuError> Started = FTeskuRelayClient::Get().Start(Endpoint, Effective.ApiKey);
		if (Started.HasError()) { return MakeError(Started.StealError()); }
		if (FTeskuParams::Bool(Params, TEXT("remember"), false) && Settings)
		{
			Settings->bRelayEnabled = true;
			// The address is written back when the caller gave one; otherwise remember=true just
			// turns the setting on and keeps the saved address.
			if (bEndpointGiven) { Settings->RelayEndpoint = FTeskuParams::Str(Params, TEXT("endpoint"), FString()); }
			TValueOrError<void, FTeskuError> Saved = SaveRelaySettings(*Settings, TEXT("connected"));
			if (Saved.HasError()) { return MakeError(Saved.StealError()); }
		}
		return MakeValue(RelayStateJson());
	}

	FTeskuCommandResult RelayDisconnect(const TSharedPtr<FJsonObject>& Params)
	{
		// Stops the client whatever remember says. Without remember the setting stays on if it
		// was, and the next editor start applies it again.
		FTeskuRelayClient::Get().Stop();
		UTeskuSettings* Settings = UTeskuSettings::Get();
		if (FTeskuParams::Bool(Params, TEXT("remember"), false) && Settings)
		{
			Settings->bRelayEnabled = false;
			TValueOrError<void, FTeskuError> Saved = SaveRelaySettings(*Settings, TEXT("disconnected"));
			if (Saved.HasError()) { return MakeError(Saved.StealError()); }
		}
		return MakeValue(RelayStateJson());
	}

	// Width and Height are those of the source image, not of the PNG in Base64. They stay 0 when
	// the header cannot be read, and can be set while Base64 is empty, when the pixels were not
	// decoded.
	struct FRenderPreview
	{
		FString Base64;
		int32 Width = 0;
		int32 Height = 0;
	};

	/** A PNG of at most LongEdge pixels on its long side, nearest-pixel sampled; empty when the image cannot be decoded within the caps. */
	FRenderPreview MakeRenderPreview(const TArray<uint8>& Bytes, int32 LongEdge)
	{
		FRenderPreview Preview;
		IImageWrapperModule* Module = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
		if (!Module || Bytes.Num() == 0) { return Preview; }
		const EImageFormat Format = Module->DetectImageFormat(Bytes.GetData(), Bytes.Num());
		if (Format == EImageFormat::Invalid) { return Preview; }
		const TSharedPtr<IImageWrapper> Wrapper = Module->CreateImageWrapper(Format);
		if (!Wrapper.IsValid() || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num())) { return Preview; }
		// Held as 64-bit because the products below can pass the int32 range: 50000 x 50000 is
		// already 2.5 billion.
		const int64 W = Wrapper->GetWidth();
		const int64 H = Wrapper->GetHeight();
		Preview.Width = (int32)W;
		Preview.Height = (int32)H;
		// The size read from the header is reported; the pixels are decoded only under the caps.
		if (W < 1 || H < 1 || W > UE::ImageWrapper::MaxImageDimension || H > UE::ImageWrapper::MaxImageDimension || W * H > UE::ImageWrapper::MaxImagePixels)
		{
			return Preview;
		}
		TArray<uint8> Raw;
		// The loop below reads through a raw pointer, so a buffer shorter than four bytes per
		// pixel is refused first.
		if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw) || Raw.Num() < W * H * 4) { return Preview; }

		const int64 Longest = FMath::Max(W, H);
		// Shrinks or keeps, without enlarging: 1920 x 1080 with LongEdge 512 gives a scale of
		// 0.2667 and a 512 x 288 preview, while 300 x 200 stays as it is.
		const double Scale = (LongEdge < 1 || LongEdge >= Longest) ? 1.0 : (double)LongEdge / (double)Longest;
		// Rounds to the nearest pixel and keeps at least one: a 4000 x 2 strip at 512 has a scaled
		// height of 0.256, which rounds to 0 and becomes 1.
		const int32 PW = FMath::Max(1, (int32)FMath::FloorToDouble(W * Scale + 0.5));
		const int32 PH = FMath::Max(1, (int32)FMath::FloorToDouble(H * Scale + 0.5));
		TArray<FColor> Pixels;
		Pixels.SetNumUninitialized(PW * PH);
		for (int32 Y = 0; Y < PH; ++Y)
		{
			// Maps a preview row back to a source row: row 287 of the 288 above reads 287 /
			// 0.2667, row 1076. The Min guards against rounding past the last row.
			const int64 SY = FMath::Min(H - 1, (int64)(Y / Scale));
			for (int32 X = 0; X < PW; ++X)
			{
				const int64 SX = FMath::Min(W - 1, (int64)(X / Scale));
				const uint8* Source = Raw.GetData() + (SY * W + SX) * 4;
				// The raw bytes come in blue, green, red order and FColor takes red first, hence
				// 2, 1, 0. Alpha is fixed at 255, so transparent parts of a render show opaque.
				Pixels[Y * PW + X] = FColor(Source[2], Source[1], Source[0], 255);
			}
		}
		TArray<uint8> Png;
		FImageUtils::PNGCompressImageArray(PW, PH, Pixels, Png);
		if (Png.Num() > 0) { Preview.Base64 = FBase64::Encode(Png); }
		return Preview;
	}

	FTeskuError NoRender(const FString& Named)
	{
		if (Named.IsEmpty())
		{
			return FTeskuError::Service(TEXT("This session has rendered nothing yet: run render_image (or viewport_screenshot with a name) first."), TEXT("not_found"));
		}
		return FTeskuError::Service(
			FString::Printf(TEXT("No render called %s from this session (share_render only sends what render_image or viewport_screenshot wrote to Saved/Tesku/Renders)."),
				*Named),
			TEXT("not_found"));
	}

	// Finds one render of this session, reads it whole, adds a preview, and last of all uploads
	// it. A failed upload makes the whole command an error, so the preview prepared before it is
	// not returned.
	FTeskuCommandResult ShareRender(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
		const FString JobId = FTeskuParams::Str(Params, TEXT("job_id"), FString());
		const bool bUpload = FTeskuParams::Bool(Params, TEXT("upload"), false);
		// The upload blocks for up to 900 s: never on the game thread, which the relay also needs.
		if (bUpload && IsInGameThread())
		{
			return MakeError(FTeskuError::Service(
				TEXT("share_render with upload=true cannot run on the editor's main thread: call it through an agent connection or from a worker thread."),
				TEXT("wrong_thread")));
		}

		FString Path;
		// job_id comes before name, and name before the latest render. Each branch may leave Path
		// empty; the test after them turns that into not_found.
		if (!JobId.IsEmpty())
		{
			const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
			if (!Job.IsValid()) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("No job %s."), *JobId), TEXT("not_found"))); }
			const TSharedPtr<FJsonObject> Result = Job->GetResult();
			FString Named;
			// The job's file_path is taken when the session list knows it; otherwise the job's
			// name is looked up in that list. A job without a result, or with neither field,
			// leaves Path empty.
			if (Result.IsValid() && Result->TryGetStringField(TEXT("file_path"), Named) && FTeskuSessionRenders::Contains(Named)) { Path = Named; }
			else if (Result.IsValid() && Result->TryGetStringField(TEXT("name"), Named)) { Path = FTeskuSessionRenders::Find(Named); }
		}
		else if (!Name.IsEmpty())
		{
			Path = FTeskuSessionRenders::Find(Name);
		}
		else
		{
			const TArray<FString> All = FTeskuSessionRenders::All();
			if (All.Num() > 0) { Path = All.Last(); }
		}
		// The list can outlive its files, so the file is checked on disk too.
		if (Path.IsEmpty() || !FPaths::FileExists(Path)) { return MakeError(NoRender(!Name.IsEmpty() ? Name : JobId)); }

		TArray<uint8> Bytes;
		if (!FFileHelper::LoadFileToArray(Bytes, *Path)) { return MakeError(FTeskuError::Service(TEXT("The render could not be read."), TEXT("read_failed"))); }
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("name"), FPaths::GetCleanFilename(Path));
		Out->SetStringField(TEXT("file_path"), Path);
		Out->SetNumberField(TEXT("bytes"), Bytes.Num());
		const int32 PreviewPx = FTeskuParams::Int(Params, TEXT("preview_px"), DefaultPreviewPx);
		// With preview_px 0 the image is not decoded, and width and height are left out of the
		// reply.
		if (PreviewPx > 0)
		{
			const FRenderPreview Preview = MakeRenderPreview(Bytes, PreviewPx);
			Out->SetNumberField(TEXT("width"), Preview.Width);
			Out->SetNumberField(TEXT("height"), Preview.Height);
			// An image that could not be decoded still answers with its path and size in bytes;
			// just the _image block is missing.
			if (!Preview.Base64.IsEmpty())
			{
				const TSharedPtr<FJsonObject> Image = MakeShared<FJsonObject>();
				Image->SetStringField(TEXT("mime"), TEXT("image/png"));
				Image->SetStringField(TEXT("base64"), Preview.Base64);
				Out->SetObjectField(TEXT("_image"), Image);
			}
		}
		// Set up front so a successful reply has uploaded and share with or without an upload; the
		// upload overwrites both.
		Out->SetBoolField(TEXT("uploaded"), false);
		Out->SetField(TEXT("share"), MakeShared<FJsonValueNull>());
		if (bUpload)
		{
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Shared = FTeskuRelayClient::Get().Upload(Path, FPaths::GetCleanFilename(Path), UploadTimeoutSeconds);
			if (Shared.HasError()) { return MakeError(Shared.StealError()); }
			Out->SetBoolField(TEXT("uploaded"), true);
			Out->SetObjectField(TEXT("share"), Shared.GetValue());
		}
		return MakeValue(Out);
	}

	void ApplyRelaySettingsOnStartup()
	{
		// Commandlets and runs with TESKU_TESTS=1 do not connect by themselves at startup;
		// relay_connect does not pass through these tests.
		if (!GEditor || IsRunningCommandlet()) { return; }
		if (FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_TESTS")).Equals(TEXT("1"), ESearchCase::IgnoreCase)) { return; }
		const TValueOrError<void, FTeskuError> Applied = FTeskuRelayClient::ApplySettings();
		// A failed start becomes a log warning, since no command is waiting for an answer at this
		// point.
		if (Applied.HasError()) { UE_LOG(LogTesku, Warning, TEXT("Tesku agent connection did not start: %s"), *Applied.GetError().Message); }
	}

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }
}

void TeskuSimReadyTools::RegisterRelay()
{
	namespace Tools = Tesku::Private::RelayTools;
	FTeskuCommandBuilder(TEXT("relay_state"))
		.Group(TEXT("relay"))
		.Desc(TEXT("How the connection to Tesku agents (the hosted Tesku MCP) stands: state (off, connecting, connected, retrying, replaced, refused), message, "
				   "account, endpoint, requests handled and refused. Reads only."))
		.Params(FTeskuSchema::Empty())
		.Handler(&Tools::RelayState)
		.MainThread(false)
		.Register();
	FTeskuCommandBuilder(TEXT("relay_connect"))
		.Group(TEXT("relay"))
		.Desc(TEXT("Connect this editor to Tesku agents (outbound to the hosted Tesku MCP, with this account's API key) so chat agents signed in to Tesku can "
				   "use it. endpoint overrides the setting; remember=true also turns the setting on."))
		.Params(FTeskuSchema::Object({Tools::Prop(TEXT("endpoint"), FTeskuSchema::String(TEXT("the Tesku MCP address (https; http only to this computer)"))),
										 Tools::Prop(TEXT("remember"), FTeskuSchema::Bool(TEXT("also turn on Editor Preferences > Plugins > Tesku > Connect to Tesku agents")))},
			{}))
		.Handler(&Tools::RelayConnect)
		.LocalOnly(true)
		.Register();
	FTeskuCommandBuilder(TEXT("relay_disconnect"))
		.Group(TEXT("relay"))
		.Desc(TEXT("Disconnect from Tesku agents. remember=true also turns the setting off."))
		.Params(FTeskuSchema::Object({Tools::Prop(TEXT("remember"), FTeskuSchema::Bool(TEXT("also turn the setting off")))}, {}))
		.Handler(&Tools::RelayDisconnect)
		.LocalOnly(true)
		.Register();
	// MainThread(false) matters here: ShareRender refuses upload=true on the game thread, so
	// running it there would turn every upload into wrong_thread.
	FTeskuCommandBuilder(TEXT("share_render"))
		.Group(TEXT("relay"))
		.Desc(TEXT("Show a render from this session: name (a file render_image or viewport_screenshot wrote to Saved/Tesku/Renders), job_id, or the latest one. "
				   "Returns a preview (preview_px on the long edge, default 512, 0 = none). upload=true sends the file to the chat through the Tesku agents "
				   "connection and returns its share link (needs the connection). Only this session's renders can be sent."))
		.Params(FTeskuSchema::Object(
			{
				Tools::Prop(TEXT("job_id"), FTeskuSchema::String(TEXT("a job whose result names a render"))),
				Tools::Prop(TEXT("name"), FTeskuSchema::String(TEXT("render file name, with or without .png"))),
				Tools::Prop(TEXT("upload"), FTeskuSchema::Bool(TEXT("send it to the chat through the agent connection (default false)"))),
				Tools::Prop(TEXT("preview_px"), FTeskuSchema::Integer(TEXT("preview long edge, default 512, 0 for none"), 0, 2048)),
				Tools::Prop(TEXT("force"), FTeskuSchema::Bool(TEXT("accepted for other clients; every upload sends the file again"))),
			},
			{}))
		.Handler(&Tools::ShareRender)
		.MainThread(false)
		.Register();

	FTeskuCoreCommands::AddStateProvider(TEXT("relay"), [](FJsonObject& State) { State.SetObjectField(TEXT("relay"), Tools::RelayStateJson()); });
	// The registry can be emptied and filled again (tests, a module restart); the hooks stay bound once.
	if (!Tools::GPostInitHandle.IsValid()) { Tools::GPostInitHandle = FCoreDelegates::OnPostEngineInit.AddStatic(&Tools::ApplyRelaySettingsOnStartup); }
	// OnPreExit comes before the engine is torn down, so the client stops while the engine is
	// still there.
	if (!Tools::GPreExitHandle.IsValid()) { Tools::GPreExitHandle = FCoreDelegates::OnPreExit.AddLambda([]() { FTeskuRelayClient::Get().Stop(); }); }
}
