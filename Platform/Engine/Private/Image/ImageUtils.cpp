/*
 * Resizes pixel arrays and moves images between memory, compressed bytes and disk. The encoding
 * and decoding are left to the ImageWrapper module, while the functions here check sizes, choose
 * the format and handle the files. Loading runs from file to bytes to DecompressImage, and saving
 * runs the other way through CompressImage. The array functions report bad input by leaving the
 * output empty or untouched, the image functions by returning false.
 */
#include "ImageUtils.h"

#include <cstring>
#include "HAL/FileManager.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "ImageCoreUtils.h"
#include "ImageWrapperLimits.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"

namespace
{
	// Loads the module on first use; the checked variant treats a module that cannot be loaded as
	// a fatal error.
	IImageWrapperModule& ImageWrappers() { return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper"))); }
}

void FImageUtils::ImageResize(int32 SrcWidth, int32 SrcHeight, const TArray<FColor>& SrcData, int32 DstWidth, int32 DstHeight, TArray<FColor>& DstData, bool bLinearSpace, bool bForceOpaqueOutput)
{
	DstData.Reset();
	if (DstWidth <= 0 || DstHeight <= 0) { return; }
	// The view overload cannot grow its target, so the array gets its full size first. If that
	// overload then refuses the source, the caller is left with zeroed pixels, not an empty array.
	DstData.SetNumZeroed(DstWidth * DstHeight);
	ImageResize(SrcWidth, SrcHeight, TArrayView<const FColor>(SrcData), DstWidth, DstHeight, TArrayView<FColor>(DstData), bLinearSpace, bForceOpaqueOutput);
}

void FImageUtils::ImageResize(int32 SrcWidth, int32 SrcHeight, const TArrayView<const FColor>& SrcData, int32 DstWidth, int32 DstHeight, const TArrayView<FColor>& DstData, bool bLinearSpace, bool bForceOpaqueOutput)
{
	if (SrcWidth <= 0 || SrcHeight <= 0 || DstWidth <= 0 || DstHeight <= 0) { return; }
	if (SrcData.Num() != SrcWidth * SrcHeight || DstData.Num() != DstWidth * DstHeight) { return; }
	// Not linear: the stored values are averaged as they are, which is what reading them as linear does.
	const EGammaSpace Gamma = bLinearSpace ? EGammaSpace::sRGB : EGammaSpace::Linear;
	// The views point into the callers' arrays, so the result lands in DstData without a copy. The
	// gamma changes the outcome: an even mix of 0 and 255 is stored as about 128 when averaged as
	// linear, but about 188 when averaged as sRGB.
	FImageCore::ResizeImage(FImageView(SrcData.GetData(), SrcWidth, SrcHeight, Gamma), FImageView(DstData.GetData(), DstWidth, DstHeight, Gamma));
	if (bForceOpaqueOutput)
	{
		for (FColor& Color : DstData) { Color.A = 255; }
	}
}

void FImageUtils::PNGCompressImageArray(int32 ImageWidth, int32 ImageHeight, const TArrayView<const FColor>& SrcData, TArray<uint8>& DstData)
{
	DstData.Reset();
	if (ImageWidth <= 0 || ImageHeight <= 0 || SrcData.Num() != ImageWidth * ImageHeight) { return; }
	const TSharedPtr<IImageWrapper> Wrapper = ImageWrappers().CreateImageWrapper(EImageFormat::PNG);
	// BGRA with 8 bits is how FColor lies in memory. The size is in bytes: 100 x 50 pixels give
	// 5000 * 4 = 20000.
	if (Wrapper && Wrapper->SetRaw(SrcData.GetData(), (int64)SrcData.Num() * sizeof(FColor), ImageWidth, ImageHeight, ERGBFormat::BGRA, 8))
	{
		DstData = Wrapper->GetCompressed();
	}
}

bool FImageUtils::DecompressImage(const void* CompressedData, int64 CompressedSize, FImage& OutImage)
{
	return ImageWrappers().DecompressImage(CompressedData, CompressedSize, OutImage);
}

bool FImageUtils::CompressImage(TArray<uint8>& OutData, const TCHAR* ToFormatExtension, const FImage& InImage, int32 Quality)
{
	const EImageFormat Format = ImageWrappers().GetImageFormatFromExtension(ToFormatExtension);
	return Format != EImageFormat::Invalid && ImageWrappers().CompressImage(OutData, Format, InImage, Quality);
}

bool FImageUtils::LoadImage(const TCHAR* Filename, FImage& OutImage)
{
	OutImage = FImage();
	const int64 Size = IFileManager::Get().FileSize(Filename);
	// Checked before reading, so a missing, empty or oversized file is never pulled into memory.
	if (Size <= 0 || Size > UE::ImageWrapper::MaxCompressedImageBytes) { return false; }
	TArray<uint8> Bytes;
	return FFileHelper::LoadFileToArray(Bytes, Filename) && DecompressImage(Bytes.GetData(), Bytes.Num(), OutImage);
}

bool FImageUtils::SaveImageByExtension(const TCHAR* Filename, const FImage& Image, int32 Quality)
{
	TArray<uint8> Bytes;
	// The extension picks the format, so "Shot.png" is written as PNG. Compression comes first: an
	// unknown extension fails before the file is touched.
	return CompressImage(Bytes, *FPaths::GetExtension(Filename), Image, Quality) && FFileHelper::SaveArrayToFile(Bytes, Filename);
}
