// Feeds arbitrary bytes to the text layer reader. Whatever it reads, the test writer must write as
// text that reads back into the same layer: a round trip that also fuzzes the writer.
#include "Sdf/LayerReaders.h"
#include "Writer/UsdTestWriter.h"

#include "pxr/base/tf/errorMark.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	pxr::SdfLayerRefPtr Layer = pxr::SdfLayer::CreateAnonymous("fuzz");
	std::string Error;
	if (!pxr::Sdf_ReadTextLayer(std::string_view(reinterpret_cast<const char*>(Data), Size), *Layer, &Error))
	{
		return 0;
	}
	pxr::TfErrorMark Mark;
	const std::string Text = UsdTestWriter::WriteText(*Layer);
	if (Text.empty())
	{
		std::fprintf(stderr, "a layer the reader took cannot be written as text: %s\n", Mark.GetFirstCommentary().c_str());
		std::abort();
	}
	pxr::SdfLayerRefPtr Reread = pxr::SdfLayer::CreateAnonymous("fuzz-reread");
	if (!pxr::Sdf_ReadTextLayer(Text, *Reread, &Error))
	{
		std::fprintf(stderr, "the written text does not read: %s\n%s\n", Error.c_str(), Text.c_str());
		std::abort();
	}
	const std::string Differences = UsdTestWriter::DiffLayers(*Layer, *Reread);
	if (!Differences.empty())
	{
		std::fprintf(stderr, "the written text reads as another layer:\n%s\n%s\n", Differences.c_str(), Text.c_str());
		std::abort();
	}
	return 0;
}
