/*
 * Gives a test its own temporary folder and opens a fixture from it as a stage. OpenFixture
 * converts the .usda text to the wanted form, writes the result through FUsdScratch::Write and
 * opens that file. The FUsdScratch has to outlive the use of the files, because its destructor
 * deletes the folder.
 */
#include "UsdTestSupport.h"

#include <atomic>
#include <unistd.h>

PXR_NAMESPACE_USING_DIRECTIVE

FUsdScratch::FUsdScratch()
{
	static std::atomic<int> Counter{0};
	// The process id separates test processes running at once, the counter the scratch folders
	// within one process.
	Folder = std::filesystem::temp_directory_path() / ("tesku-usd-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter));
	std::filesystem::create_directories(Folder);
}

FUsdScratch::~FUsdScratch()
{
	std::error_code Ignored;
	// The overload with an error code does not throw on a failed delete; an exception leaving a
	// destructor would end the process.
	std::filesystem::remove_all(Folder, Ignored);
}

std::string FUsdScratch::Write(const std::string& Name, const std::string& Bytes) const
{
	const std::string Path = PathOf(Name);
	std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
	UsdTestWriter::WriteFile(Path, Bytes);
	return Path;
}

const char* UsdFormName(EUsdForm Form)
{
	switch (Form)
	{
	case EUsdForm::Text: return "text";
	case EUsdForm::Binary: return "binary";
	case EUsdForm::Package: return "package";
	case EUsdForm::TextRewritten: return "text rewritten";
	case EUsdForm::BinaryAsText: return "binary as text";
	}
	return "?";
}

UsdStageRefPtr OpenFixture(const FUsdScratch& Scratch, const std::string& Usda, EUsdForm Form, std::string* OutError,
	const std::vector<UsdTestWriter::FZipEntry>& Extra)
{
	std::string Path;
	switch (Form)
	{
	case EUsdForm::Text:
		Path = Scratch.Write("scene.usda", Usda);
		break;
	case EUsdForm::Binary:
		Path = Scratch.Write("scene.usdc", UsdTestWriter::TextToCrate(Usda));
		break;
	case EUsdForm::Package:
	{
		// The root layer goes first, since a .usdz opens its first file as the root; Extra is used
		// by this form alone.
		std::vector<UsdTestWriter::FZipEntry> Entries{{"scene.usdc", UsdTestWriter::TextToCrate(Usda)}};
		Entries.insert(Entries.end(), Extra.begin(), Extra.end());
		Path = Scratch.Write("scene.usdz", UsdTestWriter::WriteZip(Entries));
		break;
	}
	case EUsdForm::TextRewritten:
	case EUsdForm::BinaryAsText:
	{
		// Has to exist before the conversion, as a mark collects the errors raised after it was
		// made.
		TfErrorMark WriteMark;
		const std::string Text = Form == EUsdForm::TextRewritten ? UsdTestWriter::TextToText(Usda)
																 : UsdTestWriter::CrateToText(UsdTestWriter::TextToCrate(Usda));
		if (Text.empty())
		{
			if (OutError)
			{
				*OutError = WriteMark.GetAllCommentary();
			}
			return nullptr;
		}
		// Each form has its own file name, so one scratch folder can hold them all; repeating a
		// form overwrites its file.
		Path = Scratch.Write(Form == EUsdForm::TextRewritten ? "rewritten.usda" : "fromBinary.usda", Text);
		break;
	}
	}
	TfErrorMark Mark;
	UsdStageRefPtr Stage = UsdStage::Open(Path);
	if (!Stage && OutError)
	{
		*OutError = Mark.GetAllCommentary();
	}
	return Stage;
}
