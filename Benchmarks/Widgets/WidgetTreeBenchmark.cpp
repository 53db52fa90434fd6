// Times the widget tree: building a window of about 5,000 widgets with a tile view of 2,000 items,
// its first layout (rows made for the tiles in view), later frames, and a frame after scrolling;
// the first frame and the scroll beside their goal of one frame (16 ms), with a later frame as the
// reference measured in the same run, and the longest stall of the frames.
#include <chrono>
#include <cstdio>

#include "CoreMinimal.h"
#include "../Support/BenchmarkStallMeter.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Testing/SlateTesting.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SScrollBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

namespace
{
	// Milliseconds on the steady clock, which never runs backwards. The origin is arbitrary, so
	// only the difference of two readings means something, and it compares directly with the 16 ms
	// goal.
	double WidgetBenchmarkNow()
	{
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
	}

	int32 CountWidgets(const TSharedRef<SWidget>& Root)
	{
		// The walk calls the lambda once per widget it visits, so the count is of the tree as it
		// stands at the call, tiles made so far included.
		int32 Count = 0;
		FSlateTesting::ForEachWidget(Root, [&Count](const TSharedRef<SWidget>&) { ++Count; });
		return Count;
	}
}

int main()
{
	FSlateApplication::Create();
	// The tile view is handed this array's address, so the array must outlive its use and keep its
	// entries. It is filled before the build clock starts, which leaves the strings' cost out of
	// the build figure.
	TArray<TSharedPtr<FString>> Items;
	for (int32 Index = 0; Index < 2000; ++Index)
	{
		Items.Add(MakeShared<FString>(FString::Printf(TEXT("Asset %d"), Index)));
	}

	const double BuildStart = WidgetBenchmarkNow();
	TSharedPtr<STileView<TSharedPtr<FString>>> Tiles;
	TSharedRef<SScrollBox> Side = SNew(SScrollBox);
	// A side panel of labelled rows stands for the rest of a panel's widgets.
	for (int32 Row = 0; Row < 900; ++Row)
	{
		Side->AddSlot()
		[
			SNew(SBorder).Padding(2.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(STextBlock).Text(FText::FromString(FString::Printf(TEXT("Row %d"), Row)))]
				+ SHorizontalBox::Slot().AutoWidth()[SNew(SButton).Text(FText::FromString(TEXT("Go")))]
			]
		];
	}
	// The fill shares 1 and 3 split the 1600 units into about 400 for the side panel and 1200 for
	// the tiles, so at most 12 tiles of 96 fit in a row.
	TSharedRef<SWindow> Window = SNew(SWindow).ClientSize(FVector2D(1600.0, 1000.0))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f)[Side]
		+ SHorizontalBox::Slot().FillWidth(3.0f)
		[
			SAssignNew(Tiles, STileView<TSharedPtr<FString>>)
			.ListItemsSource(&Items)
			.ItemWidth(96.0f)
			.ItemHeight(96.0f)
			.OnGenerateTile_Lambda([](TSharedPtr<FString> Item, const TSharedRef<STableViewBase>& Owner)
			{
				// Runs when the view needs a tile, not while the window is declared, so this cost
				// falls in the measured frames. Item is dereferenced unchecked because every entry
				// was made with MakeShared.
				return SNew(STableRow<TSharedPtr<FString>>, Owner)
				[
					SNew(SVerticalBox)
					+ SVerticalBox::Slot().FillHeight(1.0f)[SNew(SBorder)]
					+ SVerticalBox::Slot().AutoHeight()[SNew(STextBlock).Text(FText::FromString(*Item)).AutoWrapText(true)]
				];
			})
		]
	];
	FSlateApplication::Get().AddWindow(Window);
	const double BuildEnd = WidgetBenchmarkNow();

	UE::Benchmarks::FStallMeter Meter;
	// Processor time is taken beside wall time: a wall figure well above it means that the thread
	// was waiting or not scheduled. The clock gives seconds, hence the factor of 1000.
	const double FirstFrameCpuStart = UE::Benchmarks::ThreadCpuSeconds();
	Meter.Measure("first frame", [] { FSlateApplication::Get().Tick(); });
	const double FirstFrameCpuMs = (UE::Benchmarks::ThreadCpuSeconds() - FirstFrameCpuStart) * 1000.0;
	// One reading ends the first frame and starts the later ones, so work added between the two
	// would be charged to the average.
	const double FirstFrameEnd = WidgetBenchmarkNow();
	constexpr int32 Frames = 20;
	for (int32 Frame = 0; Frame < Frames; ++Frame)
	{
		Meter.Measure("later frame", [] { FSlateApplication::Get().Tick(); });
	}
	const double FramesEnd = WidgetBenchmarkNow();
	const double ScrollCpuStart = UE::Benchmarks::ThreadCpuSeconds();
	Meter.Measure("frame after a scroll", [&Tiles] {
		// The offset is set inside the measured step, so the figure covers both the request and
		// the tick that lays out the new position.
		Tiles->SetScrollOffset(50000.0f);
		FSlateApplication::Get().Tick();
	});
	const double ScrollCpuMs = (UE::Benchmarks::ThreadCpuSeconds() - ScrollCpuStart) * 1000.0;
	const double ScrollEnd = WidgetBenchmarkNow();

	// Counting and printing wait until all readings are taken, so that neither adds to a figure.
	// The counts therefore describe the window after the scroll.
	std::printf("widgets in the window: %d (tiles made: %d of %d items)\n", CountWidgets(Window), Tiles->GetNumGeneratedChildren(), Items.Num());
	std::printf("build: %.2f ms\n", BuildEnd - BuildStart);
	// The mean over the loop, meter overhead included: 30 ms for 20 frames gives 1.5 ms.
	const double LaterFrame = (FramesEnd - FirstFrameEnd) / Frames;
	std::printf("first frame (layout and tile rows): %.2f ms   goal <= 16 ms  %s;  reference: a later frame %.3f ms\n", FirstFrameEnd - BuildEnd,
		FirstFrameEnd - BuildEnd <= 16.0 ? "met" : "MISSED", LaterFrame);
	std::printf("  of which the thread's own processor time %.2f ms\n", FirstFrameCpuMs);
	std::printf("later frame: %.3f ms on average over %d\n", LaterFrame, Frames);
	std::printf("frame after a scroll: %.2f ms   goal <= 16 ms  %s\n", ScrollEnd - FramesEnd, ScrollEnd - FramesEnd <= 16.0 ? "met" : "MISSED");
	std::printf("  of which the thread's own processor time %.2f ms\n", ScrollCpuMs);
	Meter.Print(16.0);
	FSlateApplication::Shutdown();
	// A missed goal shows only in the printed text; the exit code stays 0.
	return 0;
}
