#include "AssetThumbnail.h"

#include "Testing/AssetThumbnailTesting.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SCompoundWidget.h"

namespace UE::Private::AssetThumbnail
{
	/** The thumbnail's widget: a box of its size; it keeps what it shows so tests can read it. */
	class SAssetThumbnail : public SCompoundWidget
	{
	public:
		SLATE_BEGIN_ARGS(SAssetThumbnail) {}
		SLATE_END_ARGS()

		void Construct(const FArguments& InArgs, const UE::Testing::FAssetThumbnailWidgetRecord& InRecord)
		{
			Record = InRecord;
			ChildSlot[SNew(SBox).WidthOverride((float)Record.Size.X).HeightOverride((float)Record.Size.Y)];
		}

		UE::Testing::FAssetThumbnailWidgetRecord Record;
	};
}

FAssetThumbnailPool::FAssetThumbnailPool(uint32 InNumInPool, double InMaxFrameTimeAllowance, uint32 InMaxRealTimeThumbnailsPerFrame)
	: NumInPool(InNumInPool), MaxFrameTimeAllowance(InMaxFrameTimeAllowance), MaxRealTimeThumbnailsPerFrame(InMaxRealTimeThumbnailsPerFrame)
{
}

FAssetThumbnailPool::~FAssetThumbnailPool() = default;

FAssetThumbnail::FAssetThumbnail(const FAssetData& InAsset, uint32 InWidth, uint32 InHeight, const TSharedPtr<FAssetThumbnailPool>& InThumbnailPool)
	: AssetData(InAsset), Width(InWidth), Height(InHeight), Pool(InThumbnailPool)
{
}

FAssetThumbnail::~FAssetThumbnail() = default;

TSharedRef<SWidget> FAssetThumbnail::MakeThumbnailWidget(const FAssetThumbnailConfig& InConfig)
{
	UE::Testing::FAssetThumbnailWidgetRecord Record;
	Record.AssetData = AssetData;
	Record.Size = GetSize();
	Record.bAllowFadeIn = InConfig.bAllowFadeIn;
	Record.Pool = Pool;
	using UE::Private::AssetThumbnail::SAssetThumbnail;
	return SNew(SAssetThumbnail, Record);
}

TOptional<UE::Testing::FAssetThumbnailWidgetRecord> UE::Testing::ReadAssetThumbnailWidget(const TSharedRef<SWidget>& Widget)
{
	if (Widget->GetTypeAsString() != TEXT("SAssetThumbnail")) { return {}; }
	using UE::Private::AssetThumbnail::SAssetThumbnail;
	return StaticCastSharedRef<SAssetThumbnail>(Widget)->Record;
}
