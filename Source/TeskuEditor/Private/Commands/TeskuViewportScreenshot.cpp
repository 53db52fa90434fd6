// viewport_screenshot: the active level viewport drawn, read, reduced and answered as a PNG, and
// saved among the session renders when it is given a name.
#include "Commands/TeskuEditorControlOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "EditorViewportClient.h"
#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/Base64.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuSessionRenders.h"
#include "Storage/TeskuFiles.h"
#include "UnrealClient.h"

namespace Tesku::Private::ViewportScreenshot
{
	// Limit on the longest side, in pixels, when max_px is not given.
	const int32 DefaultMaxPx = 1280;
	/** Draws before the read, so every deferred part of the frame has settled. */
	const int32 DrawsBeforeRead = 12;

	FTeskuError CaptureFailed(const TCHAR* Message) { return TeskuCommands::MakeError(Message, TEXT("capture_failed")); }

	// FColor lies in memory as B, G, R, A, which is why the format is BGRA with 8 bits a channel.
	// The byte count is worked out in 64 bits so that a large image does not overflow it. Returns
	// false when the wrapper refuses the pixels or yields no data.
	bool EncodePng(const TArray<FColor>& Pixels, int32 Width, int32 Height, TArray<uint8>& OutPng)
	{
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Module.CreateImageWrapper(EImageFormat::PNG);
		if (!Png.IsValid() || !Png->SetRaw(Pixels.GetData(), Pixels.Num() * (int64)sizeof(FColor), Width, Height, ERGBFormat::BGRA, 8))
		{
			return false;
		}
		OutPng = Png->GetCompressed();
		return !OutPng.IsEmpty();
	}

	/** Writes the PNG as <renders>/<Name>.png; the joined path must stay in the renders folder. */
	TValueOrError<FString, FTeskuError> SaveRender(const FString& Name, const TArray<uint8>& Png)
	{
		// The name is checked before the folder is made, so a refused name leaves nothing on disk.
		TValueOrError<FString, FTeskuError> Joined = TeskuEditorControl::RenderFilePath(Name);
		if (Joined.HasError()) { return Joined; }
		const FString Dir = FTeskuSessionRenders::Dir();
		const FString Path = Joined.StealValue();
		if (!IFileManager::Get().MakeDirectory(*Dir, true) || !FTeskuFiles::WriteFileAtomically(Path, Png))
		{
			return MakeError(TeskuCommands::MakeError(TEXT("The screenshot could not be saved."), TEXT("write_failed")));
		}
		// Registered only after the write has succeeded, so a failed save adds no entry to the
		// session's renders.
		FTeskuSessionRenders::Add(Path);
		return MakeValue(Path);
	}
}

// Takes the name without its extension and adds ".png" itself. The length is counted in UTF-8
// bytes, not characters, so an accented letter such as "é" counts as two, and the 4 stands for the
// extension.
TValueOrError<FString, FTeskuError> TeskuEditorControl::RenderFilePath(const FString& Name)
{
	const FTeskuError NotPlain = TeskuCommands::MakeInvalidParams(TEXT("name must be a plain file name."));
	// Empty, ".png" would be a hidden file with no name; control characters and line breaks make
	// names no one can type; the file name must fit the file system's limit with its ".png".
	if (Name.IsEmpty() || Name.Contains(TEXT("/")) || Name.Contains(TEXT("\\")) || Name.Contains(TEXT("..")) || Name.Contains(TEXT(":"))
		|| FTCHARToUTF8(*Name, Name.Len()).Length() + 4 > MaxRenderFileNameBytes)
	{
		return MakeError(NotPlain);
	}
	for (const TCHAR Character : Name)
	{
		if (Character < 0x20 || Character == 0x7F) { return MakeError(NotPlain); }
	}
	const FString Dir = FTeskuSessionRenders::Dir();
	FString Path = FPaths::Combine(Dir, Name + TEXT(".png"));
	// Relative parts are collapsed before the folder test, so that the test sees the final path.
	FPaths::CollapseRelativeDirectories(Path);
	if (!FTeskuFiles::IsInsideFolder(Path, Dir)) { return MakeError(NotPlain); }
	return MakeValue(MoveTemp(Path));
}

// Shrinks in place by taking one source pixel for each target pixel, without blending. With a
// limit of 1280, 1920 x 1080 becomes 1280 x 720 with a step of 1.5, and target column 3 reads
// source column 4. Pixels must hold exactly Width * Height entries.
void TeskuEditorControl::DownscaleToLongestSide(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 Limit)
{
	// A limit of zero or less means no limit, and an image that already fits is never enlarged.
	if (Limit <= 0 || (Width <= Limit && Height <= Limit))
	{
		return;
	}
	const float Scale = (float)Limit / (float)FMath::Max(Width, Height);
	// The lower bound of 1 matters for very thin images: 4000 x 1 at 1280 would otherwise round to
	// a height of 0.
	const int32 NewWidth = FMath::Max(1, FMath::FloorToInt32((float)Width * Scale + 0.5f));
	const int32 NewHeight = FMath::Max(1, FMath::FloorToInt32((float)Height * Scale + 0.5f));
	const float Step = 1.0f / Scale;
	TArray<FColor> Reduced;
	Reduced.SetNumUninitialized(NewWidth * NewHeight);
	for (int32 Row = 0; Row < NewHeight; ++Row)
	{
		// Keeps the index inside the image should float rounding carry the product up to Height.
		const int32 SourceRow = FMath::Min(Height - 1, (int32)((float)Row * Step));
		for (int32 Column = 0; Column < NewWidth; ++Column)
		{
			const int32 SourceColumn = FMath::Min(Width - 1, (int32)((float)Column * Step));
			Reduced[Row * NewWidth + Column] = Pixels[SourceRow * Width + SourceColumn];
		}
	}
	Pixels = MoveTemp(Reduced);
	Width = NewWidth;
	Height = NewHeight;
}

FTeskuCommandResult TeskuEditorControl::ViewportScreenshot(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::ViewportScreenshot;
	FViewport* Viewport = GEditor ? GEditor->GetActiveViewport() : nullptr;
	if (!Viewport || Viewport->GetSizeXY().X <= 0)
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No level viewport is available (headless session?)."), TEXT("nothing_to_capture")));
	}
	// The viewport does not lead back to its client here, so the client is found by comparing
	// pointers. Invalidating it first makes the draws below render the current scene.
	for (FEditorViewportClient* Client : GEditor->GetAllViewportClients())
	{
		if (Client && Client->Viewport == Viewport)
		{
			Client->Invalidate(true, true);
		}
	}
	for (int32 Draw = 0; Draw < DrawsBeforeRead; ++Draw)
	{
		Viewport->Draw(true);
	}

	// Read again after the draws, so the rectangle matches the surface that is about to be read.
	const FIntPoint Size = Viewport->GetSizeXY();
	TArray<FColor> Pixels;
	if (!Viewport->ReadPixels(Pixels, FReadSurfaceDataFlags(), FIntRect(0, 0, Size.X, Size.Y)))
	{
		return MakeError(CaptureFailed(TEXT("The viewport could not be read.")));
	}
	// DownscaleToLongestSide indexes by width and height, so a short array would be read past its
	// end.
	if ((int64)Pixels.Num() != (int64)Size.X * Size.Y)
	{
		return MakeError(CaptureFailed(TEXT("The viewport read returned an unexpected size.")));
	}
	// The surface's alpha is not coverage; a PNG must be opaque.
	for (FColor& Pixel : Pixels)
	{
		Pixel.A = 255;
	}
	int32 Width = Size.X;
	int32 Height = Size.Y;
	DownscaleToLongestSide(Pixels, Width, Height, FTeskuParams::Int(Params, TEXT("max_px"), DefaultMaxPx));

	TArray<uint8> Png;
	if (!EncodePng(Pixels, Width, Height, Png))
	{
		return MakeError(CaptureFailed(TEXT("The screenshot could not be encoded.")));
	}
	// Encoded once and used twice, in data_url and in the _image object.
	const FString Base64 = FBase64::Encode(Png);
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetNumberField(TEXT("width"), Width);
	Result->SetNumberField(TEXT("height"), Height);
	Result->SetStringField(TEXT("source"), TEXT("viewport"));
	Result->SetStringField(TEXT("data_url"), TEXT("data:image/png;base64,") + Base64);

	FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
	// Takes off one ".png" in any case, since RenderFilePath adds it again: "shot.PNG" is saved as
	// "shot.png". A name of only ".png" becomes empty here and counts as no name, so nothing is
	// saved.
	if (Name.EndsWith(TEXT(".png"), ESearchCase::IgnoreCase))
	{
		Name.LeftChopInline(4);
	}
	if (!Name.IsEmpty())
	{
		TValueOrError<FString, FTeskuError> Saved = SaveRender(Name, Png);
		// A failed save fails the whole command, and the picture already encoded is not returned.
		if (Saved.HasError())
		{
			return MakeError(Saved.StealError());
		}
		Result->SetStringField(TEXT("name"), Name + TEXT(".png"));
		Result->SetStringField(TEXT("file_path"), Saved.GetValue());
	}

	TSharedPtr<FJsonObject> Image = MakeShared<FJsonObject>();
	Image->SetStringField(TEXT("mime"), TEXT("image/png"));
	Image->SetStringField(TEXT("base64"), Base64);
	Result->SetObjectField(TEXT("_image"), Image);
	return MakeValue(Result);
}
