/*
 * Pads an image crop to a square grey canvas, writes it as a PNG and returns a JSON record of
 * where the crop landed. The canvas side and scale are settled first, and the crop is shrunk only
 * when the padded square would pass MaxFramedSide. FrameSceneCrop then centres the pixels, encodes
 * them and writes the file, so a failure before the write leaves the output path untouched.
 * Failures raised here carry the framing_failed code, while a refused margin keeps the error of
 * the margin check.
 */
#include "Scene/TeskuScenePieces.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Storage/TeskuFiles.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace Tesku::Private::SceneFraming
{
	const FColor MarginGrey(128, 128, 128, 255);

	FTeskuError FramingFailed(const FString& Message)
	{
		return FTeskuError::Service(Message, TEXT("framing_failed"));
	}

	TSharedPtr<FJsonValue> PairValue(int64 A, int64 B)
	{
		return MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueNumber>((double)A), MakeShared<FJsonValueNumber>((double)B)});
	}

	// Rounds half up through floor: 0.85333 becomes 8533.3 + 0.5, is floored to 8533 and gives
	// 0.8533.
	double RoundTo4(double Value)
	{
		return FMath::FloorToDouble(Value * 10000.0 + 0.5) / 10000.0;
	}

	// Expects Side * Side pixels, row after row. BGRA with 8 bits per channel is the memory layout
	// of FColor, so the array is handed over without conversion. An empty compressed result counts
	// as failure.
	bool EncodePng(const TArray<FColor>& Pixels, int32 Side, TArray<uint8>& OutPng)
	{
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Module.CreateImageWrapper(EImageFormat::PNG);
		if (!Png.IsValid() || !Png->SetRaw(Pixels.GetData(), Pixels.Num() * (int64)sizeof(FColor), Side, Side, ERGBFormat::BGRA, 8))
		{
			return false;
		}
		OutPng = Png->GetCompressed();
		return !OutPng.IsEmpty();
	}
}

// Adds the margin to both ends of the longer side. A 1000 x 600 crop with margin 0.08 gives 1000 *
// 1.16 = 1160 and a scale of 1.
void FTeskuScenePieces::SquareFramingSize(int32 Width, int32 Height, double Margin, int32& OutSide, double& OutScale)
{
	const double Unbounded = FMath::FloorToDouble((double)FMath::Max(Width, Height) * (1.0 + 2.0 * Margin) + 0.5);
	if (Unbounded > MaxFramedSide)
	{
		OutSide = MaxFramedSide;
		// The crop is later scaled by this same factor, so the margin keeps its share of the
		// picture. Unbounded is a double, which keeps the division from truncating to 0.
		OutScale = MaxFramedSide / Unbounded;
		return;
	}
	OutSide = (int32)Unbounded;
	OutScale = 1.0;
}

// Decodes the whole image to learn its size and drops the pixels, so it costs as much as a full
// read.
TValueOrError<FIntPoint, FTeskuError> FTeskuScenePieces::ReadSceneImageSize(const FString& Path)
{
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	if (!FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels))
	{
		return MakeError(Tesku::Private::SceneFraming::FramingFailed(FString::Printf(TEXT("Could not read %s as an image."), *FPaths::GetCleanFilename(Path))));
	}
	return MakeValue(FIntPoint(Width, Height));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuScenePieces::FrameSceneCrop(const FString& CropPath, const FString& OutputPath, double Margin)
{
	using namespace Tesku::Private::SceneFraming;

	// Checked here as well as by the callers: a negative margin would cut the crop, a NaN one
	// would size the canvas from garbage.
	TValueOrError<void, FTeskuError> MarginOk = CheckSceneMargin(Margin);
	if (MarginOk.HasError())
	{
		return MakeError(MarginOk.StealError());
	}

	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Crop;
	if (!FTeskuThumbnailCache::DecodeFile(CropPath, Width, Height, Crop) || Width < 1 || Height < 1)
	{
		return MakeError(FramingFailed(FString::Printf(TEXT("%s has no pixels."), *FPaths::GetCleanFilename(CropPath))));
	}

	int32 Side = 0;
	double Scale = 1.0;
	SquareFramingSize(Width, Height, Margin, Side, Scale);

	int32 FitWidth = Width;
	int32 FitHeight = Height;
	if (Scale < 1.0)
	{
		// Truncation could bring the short side of a very thin crop to 0; a height of 1 at scale
		// 0.5 would vanish without the minimum of 1.
		FitWidth = FMath::Max(1, (int32)(Width * Scale));
		FitHeight = FMath::Max(1, (int32)(Height * Scale));
		TArray<FColor> Resized;
		// The last argument keeps the crop's alpha instead of forcing it opaque.
		FImageUtils::ImageResize(Width, Height, Crop, FitWidth, FitHeight, Resized, false, false);
		Crop = MoveTemp(Resized);
	}

	const int32 Left = FMath::Max(0, (Side - FitWidth) / 2);
	// Bottom is counted from the lower edge. When the spare height is odd, the extra pixel goes to
	// the top: 5 spare rows give Bottom 2 and Top 3.
	const int32 Bottom = FMath::Max(0, (Side - FitHeight) / 2);
	const int32 Top = Side - FitHeight - Bottom;

	TArray<FColor> Canvas;
	Canvas.Init(MarginGrey, Side * Side);
	// Clipped to the canvas whatever the sizes say, so no margin can make a row run past it.
	const int32 CopyWidth = FMath::Min(FitWidth, Side - Left);
	for (int32 Row = 0; Row < FitHeight; ++Row)
	{
		// Pixel rows run from the top down, so copying starts at Top although the record reports
		// Bottom.
		const int32 CanvasRow = Top + Row;
		if (CanvasRow < 0 || CanvasRow >= Side || CopyWidth <= 0)
		{
			continue;
		}
		FColor* Target = Canvas.GetData() + (int64)CanvasRow * Side + Left;
		const FColor* Source = Crop.GetData() + (int64)Row * FitWidth;
		for (int32 Column = 0; Column < CopyWidth; ++Column)
		{
			Target[Column] = Source[Column];
		}
	}

	TArray<uint8> Png;
	if (!EncodePng(Canvas, Side, Png))
	{
		return MakeError(FramingFailed(TEXT("Could not encode the framed crop.")));
	}
	// The folder is made first, since the file may be the first one in it.
	if (!IFileManager::Get().MakeDirectory(*FPaths::GetPath(OutputPath), true) || !FTeskuFiles::WriteFileAtomically(OutputPath, Png))
	{
		return MakeError(FramingFailed(FString::Printf(TEXT("Could not write %s."), *OutputPath)));
	}

	const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetStringField(TEXT("framing"), TEXT("square"));
	Record->SetField(TEXT("source_size"), PairValue(Width, Height));
	Record->SetField(TEXT("framed_size"), PairValue(Side, Side));
	// Left, bottom, width and height, measured from the lower left corner. The 1000 x 600 crop on
	// its 1160 canvas gives 80, 280, 1000, 600.
	Record->SetArrayField(TEXT("subject_box"), {MakeShared<FJsonValueNumber>((double)Left), MakeShared<FJsonValueNumber>((double)Bottom),
		MakeShared<FJsonValueNumber>((double)FitWidth), MakeShared<FJsonValueNumber>((double)FitHeight)});
	Record->SetNumberField(TEXT("margin"), Margin);
	Record->SetNumberField(TEXT("scaled"), RoundTo4(Scale));
	return MakeValue(Record);
}
