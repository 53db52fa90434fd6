// FTeskuTransfer: the progress of one library asset's download and import.
#pragma once

#include "CoreMinimal.h"
#include "Services/TeskuTransferState.h"

struct TESKUCORE_API FTeskuTransfer
{
	ETeskuTransferState State = ETeskuTransferState::None;
	/** Download progress 0..1; -1 when the size is not known or nothing downloads. */
	float Fraction = -1.0f;
	/** Why a failed transfer failed; empty otherwise. */
	FString Message;

	/** Queued, downloading or importing. */
	bool IsActive() const { return State == ETeskuTransferState::Queued || State == ETeskuTransferState::Downloading || State == ETeskuTransferState::Importing; }
};
