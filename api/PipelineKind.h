#pragma once

// The API jobs of the program. Each runs on the pipeline engine with its own step interval,
// progress panel, failure rule and message prefix (see PipelineProfile).
enum class PipelineKind {
    SourceDownload,
    TargetDownload,
    StockUpload,
    Delisting,
    Listing,
    PriceUpload,
    ShopItemList, // a shop's on-sale or warehouse list, inside the configuration dialog
};
