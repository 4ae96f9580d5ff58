// The string table's compiled-in keys, the loading of strings.tbl, and the string sets.
#include "lib/StringTable.h"

#include "Source/RunTime/runtime/TextUtil.h"
#include "lib/Logger.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

// Keeps the program's texts by numeric id. Each id has a fixed key name in a compiled-in array and
// a StringSet of alternative texts; LoadStringTable reads key = value lines, and loadLine adds
// each value to the set of its key's id. GetString draws one alternative from a random stream,
// either the one installed through SetRandomStream or the table's own, and falls back on the key
// name while the set is empty. A StringSet can also be filled from a line of quoted texts in an
// open file. FillPlaceholders works on finished text and needs no table.
H_CStringTable theStringTable;

// What the lookups return for an id that is out of range or reserved, so the caller gets printable
// text instead of null. A valid id for which no text is loaded gives its key name instead, which
// tells the two cases apart on screen.
const char* const H_CStringTable::kUnknownString = "UNKNOWN_STRING_TYPE";

namespace
{

// Key names by string id; null marks a reserved id.
const char* const s_keyNames[SID_COUNT] = {
    "AboutVersionNormal",                                // 0
    nullptr,                                             // 1 reserved
    "AboutVersionTooltip",                               // 2
    "And",                                               // 3
    "HasVerbSingle",                                     // 4
    "HasVerbMultiple",                                   // 5
    "NotApplicable",                                     // 6
    "Cargo",                                             // 7
    "CurrentPage",                                       // 8
    "OutOfGame",                                         // 9
    "OtherOutOfGame",                                    // 10
    "InfluenceDisabled",                                 // 11
    "Shortline",                                         // 12
    "To",                                                // 13
    "steam",                                             // 14
    "diesel",                                            // 15
    "electric",                                          // 16
    "PauseKey",                                          // 17
    "QuitKey",                                           // 18
    "CenterKey",                                         // 19
    "CheatKey",                                          // 20
    "HQKey",                                             // 21
    "UnderConstructionKey",                              // 22
    "TrackTrainKey",                                     // 23
    "None",                                              // 24
    "Last",                                              // 25
    "Now",                                               // 26
    "ValueUnknown",                                      // 27
    "PointsAbbrev",                                      // 28
    "Random",                                            // 29
    "Million",                                           // 30
    "MillionAbbrev",                                     // 31
    "Billion",                                           // 32
    "BillionAbbrev",                                     // 33
    "ThousandsDivider",                                  // 34
    "MonthJan",                                          // 35
    "MonthFeb",                                          // 36
    "MonthMar",                                          // 37
    "MonthApr",                                          // 38
    "MonthMay",                                          // 39
    "MonthJun",                                          // 40
    "MonthJul",                                          // 41
    "MonthAug",                                          // 42
    "MonthSep",                                          // 43
    "MonthOct",                                          // 44
    "MonthNov",                                          // 45
    "MonthDec",                                          // 46
    "Month4Jan",                                         // 47
    "Month4Feb",                                         // 48
    "Month4Mar",                                         // 49
    "Month4Apr",                                         // 50
    "Month4May",                                         // 51
    "Month4Jun",                                         // 52
    "Month4Jul",                                         // 53
    "Month4Aug",                                         // 54
    "Month4Sep",                                         // 55
    "Month4Oct",                                         // 56
    "Month4Nov",                                         // 57
    "Month4Dec",                                         // 58
    "MonthJanuary",                                      // 59
    "MonthFebruary",                                     // 60
    "MonthMarch",                                        // 61
    "MonthApril",                                        // 62
    "MonthMayLong",                                      // 63
    "MonthJune",                                         // 64
    "MonthJuly",                                         // 65
    "MonthAugust",                                       // 66
    "MonthSeptember",                                    // 67
    "MonthOctober",                                      // 68
    "MonthNovember",                                     // 69
    "MonthDecember",                                     // 70
    "AcquireTryBack",                                    // 71
    "AcquireNotAllowed",                                 // 72
    "AcquireTrustbust",                                  // 73
    "AcquireProtected",                                  // 74
    "AcquireResponse",                                   // 75
    "AcquireNoOtherInterest",                            // 76
    "AcquireRumorSingle",                                // 77
    "AcquireRumorMultiple",                              // 78
    "AcquireOfferAccept",                                // 79
    "AcquireOfferAcceptLost",                            // 80
    "AcquireOfferRefuse",                                // 81
    "AcquireOfferRefuseMemo",                            // 82
    "AcquireOfferBankrupt",                              // 83
    "AcquireOfferDuplicate",                             // 84
    "AcquireOfferSpecialOffer",                          // 85
    "AcquireOfferSpecialOfferLost",                      // 86
    "AcquireOfferMemoLost",                              // 87
    "AcquireOfferInsufficientFunds",                     // 88
    "AcquireOfferInsufficientFundsMemo",                 // 89
    "AcquireResponseTrustbust",                          // 90
    "AcquireResponseBankrupt",                           // 91
    "AcquireResponseDuplicate",                          // 92
    "AcquireResponseUnknown",                            // 93
    "AcquireResponseUnknownMemo",                        // 94
    "AcquireResponseInsufficientFundsMemo",              // 95
    "SegShortlineName",                                  // 96
    "SegName",                                           // 97
    "SegFinished",                                       // 98
    "SegOneWeek",                                        // 99
    "SegMultipleWeeks",                                  // 100
    "SegMultipleWeeksNoFraction",                        // 101
    "CityRateMonopoly",                                  // 102
    "CityRateNormal",                                    // 103
    "CityRateWar",                                       // 104
    "CityNoResourceAtAll",                               // 105
    "CityNoResourceRegionFull",                          // 106
    "CityNoResourceCityFullCargoGen",                    // 107
    "CityNoResourceCityFullResources",                   // 108
    "CityCantBuildScenario",                             // 109
    "CityCantBuildPresence",                             // 110
    "CityCantBuildScenarioRegion",                       // 111
    "CityCantBuildScenarioRegionFully",                  // 112
    "CityCantBuildCountry",                              // 113
    "CityCantBuildBankrupt",                             // 114
    "CityCantBuildConstructionCount",                    // 115
    "CityCantBuildNoSpace",                              // 116
    "PlayerDiplomacyWar",                                // 117
    "PlayerDiplomacyNormal",                             // 118
    "PlayerDiplomacyAlliance",                           // 119
    "PlayerCantEnterBankruptcyNoAssets",                 // 120
    "PlayerCantEnterBankruptcyTooEarly",                 // 121
    "PlayerCantEnterBankruptcyTooMuchCash",              // 122
    "AuctionCantBidSeller",                              // 123
    "AuctionCantBidBankrupt",                            // 124
    "AuctionCantBidDuplicate",                           // 125
    "AuctionInfoCompleted",                              // 126
    "AuctionInfoCars",                                   // 127
    "AuctionInfoElectrified",                            // 128
    "AuctionInfoTracksDouble",                           // 129
    "AuctionInfoTracksTriple",                           // 130
    "AuctionInfoTracksQuadruple",                        // 131
    "AuctionInfoSignals",                                // 132
    "AuctionInfoIncomplete",                             // 133
    "AuctionInfoCostLeft",                               // 134
    "AuctionInfoWeekLeft",                               // 135
    "AuctionInfoWeeksLeft",                              // 136
    "AuctionInfoTrackValue",                             // 137
    "AuctionCreditUsed",                                 // 138
    "AuctionCreditUnused",                               // 139
    "AuctionCreditNone",                                 // 140
    "AuctionResultsNewShortline",                        // 141
    "AuctionCantBidHighBidder",                          // 142
    "AuctionCantBidCantAfford",                          // 143
    "AuctionCantBidHaveCredit",                          // 144
    "AuctionNotBiddingHighBidder",                       // 145
    "CityDetailsSortCompetition",                        // 146
    "CityDetailsSortSlowService",                        // 147
    "CityDetailsSortCurrentRevenue",                     // 148
    "CityDetailsSortPotentialRevenue",                   // 149
    "CityDetailsSortAlphabetically",                     // 150
    "TFUnfilterable",                                    // 151
    "TFFlavor",                                          // 152
    "TFShortline",                                       // 153
    "TFCompetitor",                                      // 154
    "TFEconomyMajor",                                    // 155
    "TFEconomyMinor",                                    // 156
    "TFWarning",                                         // 157
    "TFMapAction",                                       // 158
    "TFOwnTrack",                                        // 159
    "TFAIChat",                                          // 160
    "TFGenericDetail",                                   // 161
    "TFFlavorToolTip",                                   // 162
    "TFShortlineToolTip",                                // 163
    "TFCompetitorToolTip",                               // 164
    "TFEconomyMajorToolTip",                             // 165
    "TFEconomyMinorToolTip",                             // 166
    "TFMapActionToolTip",                                // 167
    "TFOwnTrackToolTip",                                 // 168
    "TFAIChatToolTip",                                   // 169
    "OptionShowHeadlines",                               // 170
    "OptionNoticeOfOffer",                               // 171
    "OptionShowHeadlinesTooltip",                        // 172
    "OptionNoticeOfOfferTooltip",                        // 173
    "EncyclopediaAvailable",                             // 174
    "EncyclopediaOnePhoto",                              // 175
    "CreditRatingX",                                     // 176
    "CreditRatingD",                                     // 177
    "CreditRatingB",                                     // 178
    "CreditRatingA",                                     // 179
    "CreditRatingAA",                                    // 180
    "CreditRatingAAA",                                   // 181
    "CRModBankruptcy",                                   // 182
    "CRModDefault",                                      // 183
    "CRModNationalRR",                                   // 184
    "CRModScandal",                                      // 185
    "CRModScenario",                                     // 186
    "CRModDifficulty",                                   // 187
    "CRModExpires",                                      // 188
    "CRCalculated",                                      // 189
    "EconomyRateUpBig",                                  // 190
    "EconomyRateUpLittle",                               // 191
    "EconomyRateDownBig",                                // 192
    "EconomyRateDownLittle",                             // 193
    "EconomyDepressionDown",                             // 194
    "EconomyDepressionUp",                               // 195
    "EconomyRecessionDown",                              // 196
    "EconomyRecessionUp",                                // 197
    "EconomyWeakDown",                                   // 198
    "EconomyWeakUp",                                     // 199
    "EconomySteadyDown",                                 // 200
    "EconomySteadyUp",                                   // 201
    "EconomyStrongDown",                                 // 202
    "EconomyStrongUp",                                   // 203
    "EconomyBoomDown",                                   // 204
    "EconomyBoomUp",                                     // 205
    "EconomyStateDepression",                            // 206
    "EconomyStateRecession",                             // 207
    "EconomyStateWeak",                                  // 208
    "EconomyStateSteady",                                // 209
    "EconomyStateStrong",                                // 210
    "EconomyStateBoom",                                  // 211
    "FinancialNoDividends",                              // 212
    "FinancialWhileBankrupt",                            // 213
    "FinancialProjectedDividends",                       // 214
    "FinancialBankruptcyExpNotBankruptNotEligible",      // 215
    "FinancialBankruptcyExpNotBankruptEligible",         // 216
    "FinancialBankruptcyExpBankruptNotEligible",         // 217
    "FinancialBankruptcyExpBankruptEligible",            // 218
    "FinancialBankruptcyExpFatalNotBankruptEligible",    // 219
    "FinancialBankruptcyExpFatalNotBankruptNotEligible", // 220
    "FinancialBankruptcyExpFatalBankrupt",               // 221
    "FinancialBankruptcyButtonFatal",                    // 222
    "FinancialLoanInfo",                                 // 223
    "FinancialCantExitBankruptcy",                       // 224
    "FinancialUnavailableInAftermath",                   // 225
    "FinancialWaitForRefinance",                         // 226
    "FinancialCantPayoffTooSoon",                        // 227
    "FinancialCantPayoffCantAfford",                     // 228
    "FinancialCantRefinanceTooSoon",                     // 229
    "FinancialCantRefinanceTooBig",                      // 230
    "FinancialFieldNamePrestigeTotal",                   // 231
    "FinancialFieldTooltipPrestigeTotal",                // 232
    "FinancialFieldNamePrestigeThisYear",                // 233
    "FinancialFieldTooltipPrestigeThisYear",             // 234
    "FinancialFieldNameRevenue",                         // 235
    "FinancialFieldTooltipRevenue",                      // 236
    "FinancialFieldNameNetIncome",                       // 237
    "FinancialFieldTooltipNetIncome",                    // 238
    "FinancialFieldNameIncomeAfterDividends",            // 239
    "FinancialFieldTooltipIncomeAfterDividends",         // 240
    "FinancialFieldNameCredit",                          // 241
    "FinancialFieldTooltipCredit",                       // 242
    "FinancialFieldNameBankruptcies",                    // 243
    "FinancialFieldTooltipBankruptcies",                 // 244
    "FinancialFieldNameOperatingRatio",                  // 245
    "FinancialFieldTooltipOperatingRatio",               // 246
    "FinancialFieldNameNetWorth",                        // 247
    "FinancialFieldTooltipNetWorth",                     // 248
    "FinancialFieldNameCarsCarried",                     // 249
    "FinancialFieldTooltipCarsCarried",                  // 250
    "FinancialFieldNameLateShipments",                   // 251
    "FinancialFieldTooltipLateShipments",                // 252
    "FinancialFieldNameFreightMiles",                    // 253
    "FinancialFieldTooltipFreightMiles",                 // 254
    "FinancialFieldNamePassengerMiles",                  // 255
    "FinancialFieldTooltipPassengerMiles",               // 256
    "FinancialFieldNameCargoLifetime",                   // 257
    "FinancialFieldTooltipCargoLifetime",                // 258
    "FinancialFieldNameCarMilesLifetime",                // 259
    "FinancialFieldTooltipCarMilesLifetime",             // 260
    "FinancialFieldNameFreightLifetime",                 // 261
    "FinancialFieldTooltipFreightLifetime",              // 262
    "FinancialFieldNameFreightMilesLifetime",            // 263
    "FinancialFieldTooltipFreightMilesLifetime",         // 264
    "FinancialFieldNamePassengersLifetime",              // 265
    "FinancialFieldTooltipPassengersLifetime",           // 266
    "FinancialFieldNamePassengerMilesLifetime",          // 267
    "FinancialFieldTooltipPassengerMilesLifetime",       // 268
    "FinancialFieldNameOperatingExpenses",               // 269
    "FinancialFieldTooltipOperatingExpenses",            // 270
    "FinancialFieldNameOpExpensesPlusInterest",          // 271
    "FinancialFieldTooltipOpExpensesPlusInterest",       // 272
    "FinancialFieldNameCash",                            // 273
    "FinancialFieldTooltipCash",                         // 274
    "FinancialFieldNameCashIn",                          // 275
    "FinancialFieldTooltipCashIn",                       // 276
    "FinancialFieldNameCashOut",                         // 277
    "FinancialFieldTooltipCashOut",                      // 278
    "FinancialFieldNameCashNetChange",                   // 279
    "FinancialFieldTooltipCashNetChange",                // 280
    "FinancialFieldNameReturnOnInvestmentPerc",          // 281
    "FinancialFieldTooltipReturnOnInvestmentPerc",       // 282
    "FinancialFieldNameAvgCostPerCarMile",               // 283
    "FinancialFieldTooltipAvgCostPerCarMile",            // 284
    "FinancialFieldNameCapitalExpenditures",             // 285
    "FinancialFieldTooltipCapitalExpenditures",          // 286
    "FinancialFieldNameTrackMilesInService",             // 287
    "FinancialFieldTooltipTrackMilesInService",          // 288
    "FinancialFieldNameTrackMilesLaid",                  // 289
    "FinancialFieldTooltipTrackMilesLaid",               // 290
    "FinancialFieldNameNumberOfTracks",                  // 291
    "FinancialFieldTooltipNumberOfTracks",               // 292
    "FinancialFieldNameCitiesServed",                    // 293
    "FinancialFieldTooltipCitiesServed",                 // 294
    "FinancialFieldNamePopulationServed",                // 295
    "FinancialFieldTooltipPopulationServed",             // 296
    "FinancialFieldNameMiscExpenditures",                // 297
    "FinancialFieldTooltipMiscExpenditures",             // 298
    "FinancialFieldNameDividendsPaid",                   // 299
    "FinancialFieldTooltipDividendsPaid",                // 300
    "FinancialFieldNameLocomotivePurchases",             // 301
    "FinancialFieldTooltipLocomotivePurchases",          // 302
    "FinancialFieldNameMaintainTrainExpenses",           // 303
    "FinancialFieldTooltipMaintainTrainExpenses",        // 304
    "FinancialFieldNameStationConstruction",             // 305
    "FinancialFieldTooltipStationConstruction",          // 306
    "FinancialFieldNameLand",                            // 307
    "FinancialFieldTooltipLand",                         // 308
    "FinancialFieldNameTrackConstruction",               // 309
    "FinancialFieldTooltipTrackConstruction",            // 310
    "FinancialFieldNameMaintainTrackExpenses",           // 311
    "FinancialFieldTooltipMaintainTrackExpenses",        // 312
    "FinancialFieldNameManagerSalaryExpenses",           // 313
    "FinancialFieldTooltipManagerSalaryExpenses",        // 314
    "FinancialFieldNameMaintainStationExpenses",         // 315
    "FinancialFieldTooltipMaintainStationExpenses",      // 316
    "FinancialFieldNameLoanInterestExpenses",            // 317
    "FinancialFieldTooltipLoanInterestExpenses",         // 318
    "FinancialFieldNameLoanPrincipalRepaid",             // 319
    "FinancialFieldTooltipLoanPrincipalRepaid",          // 320
    "FinancialFieldNameIncomeBeforeInterest",            // 321
    "FinancialFieldTooltipIncomeBeforeInterest",         // 322
    "FinancialFieldNameIncomeAfterInterest",             // 323
    "FinancialFieldTooltipIncomeAfterInterest",          // 324
    "FinancialFieldNameMoneyBorrowed",                   // 325
    "FinancialFieldTooltipMoneyBorrowed",                // 326
    "FinancialFieldNameTrackSaleProceeds",               // 327
    "FinancialFieldTooltipTrackSaleProceeds",            // 328
    "FinancialFieldNameLocomotiveSale",                  // 329
    "FinancialFieldTooltipLocomotiveSale",               // 330
    "FinancialFieldNameBounties",                        // 331
    "FinancialFieldTooltipBounties",                     // 332
    "FinancialFieldNameMiscCashIn",                      // 333
    "FinancialFieldTooltipMiscCashIn",                   // 334
    "FinancialFieldNameTotalDebt",                       // 335
    "FinancialFieldTooltipTotalDebt",                    // 336
    "FinancialFieldNameMonthlyIncome",                   // 337
    "FinancialFieldTooltipMonthlyIncome",                // 338
    "FinancialFieldNameNextLoanDueIn",                   // 339
    "FinancialFieldTooltipNextLoanDueIn",                // 340
    "FinancialFieldNameNextLoanDueAmount",               // 341
    "FinancialFieldTooltipNextLoanDueAmount",            // 342
    "FinancialFieldNameCashCommitted",                   // 343
    "FinancialFieldTooltipCashCommitted",                // 344
    "FinancialFieldNameRegionalDominance",               // 345
    "FinancialFieldTooltipRegionalDominance",            // 346
    "FinancialFieldNameDividends",                       // 347
    "FinancialFieldTooltipDividends",                    // 348
    "FinancialFieldNameTrackBuilding",                   // 349
    "FinancialFieldTooltipTrackBuilding",                // 350
    "FinancialFieldNameReturnOnInvestment",              // 351
    "FinancialFieldTooltipReturnOnInvestment",           // 352
    "FinancialFieldNameOperatingRatioPrestige",          // 353
    "FinancialFieldTooltipOperatingRatioPrestige",       // 354
    "FinancialFieldNameCargoDelivered",                  // 355
    "FinancialFieldTooltipCargoDelivered",               // 356
    "FinancialFieldNamePassengersCarried",               // 357
    "FinancialFieldTooltipPassengersCarried",            // 358
    "FinancialFieldNameFreightCarried",                  // 359
    "FinancialFieldTooltipFreightCarried",               // 360
    "FinancialFieldNameLowCostPerCarMile",               // 361
    "FinancialFieldTooltipLowCostPerCarMile",            // 362
    "FinancialFieldNameMajorAwards",                     // 363
    "FinancialFieldTooltipMajorAwards",                  // 364
    "FinancialFieldNameBankruptcy",                      // 365
    "FinancialFieldTooltipBankruptcy",                   // 366
    "FinancialFieldNameInfluenceAttacks",                // 367
    "FinancialFieldTooltipInfluenceAttacks",             // 368
    "FinancialFieldNameScandals",                        // 369
    "FinancialFieldTooltipScandals",                     // 370
    "FinancialFieldNameScenarioSpecific",                // 371
    "FinancialFieldTooltipScenarioSpecific",             // 372
    "FinancialFieldNameRegion",                          // 373
    "FinancialFieldTooltipRegion",                       // 374
    "FinancialPageCurrent",                              // 375
    "FinancialPageSummary",                              // 376
    "FinancialPagePrestige",                             // 377
    "FinancialPageExpense",                              // 378
    "FinancialPageCapital",                              // 379
    "FinancialPageCashFlow",                             // 380
    "FinancialPageTraffic",                              // 381
    "FinancialPageRegional",                             // 382
    "InfluenceErrorProtected",                           // 383
    "InfluenceErrorUnderConstructionOnly",               // 384
    "InfluenceErrorNoScandals",                          // 385
    "InfluenceErrorNoMoney",                             // 386
    "InfluenceErrorStrikeImmune",                        // 387
    "InfluenceErrorLimitOne",                            // 388
    "InfluenceErrorLimitAvailable",                      // 389
    "InfluenceErrorIncreasePresence",                    // 390
    "InfluenceErrorIncreaseOpen",                        // 391
    "InfluenceErrorIncreaseAccess",                      // 392
    "InfluenceErrorIncreaseOtherAccess",                 // 393
    "InfluenceErrorBuildCantAfford",                     // 394
    "InfluenceErrorBuildNoOpenSlots",                    // 395
    "InfluenceCardTypeGovernment",                       // 396
    "InfluenceCardTypeMoney",                            // 397
    "InfluenceCardTypePublicity",                        // 398
    "InfluenceCardTypeLabor",                            // 399
    "InfluenceCardTypeDirtyTricks",                      // 400
    "InfluenceCardTypeAll",                              // 401
    "InfluenceAbortAuction",                             // 402
    "InfluenceAbortNotEnough",                           // 403
    "InfluenceAbortWrongType",                           // 404
    "InfluenceAbortUnownedCard",                         // 405
    "InfluenceAbortResourceNotAllowed",                  // 406
    "InfluenceAbortLimitOne",                            // 407
    "InfluenceAbortIncreaseOpen",                        // 408
    "InfluenceAbortIncreaseOtherAccess",                 // 409
    "InfluenceAbortBuildCantAfford",                     // 410
    "InfluenceAbortBuildNoOpenSlots",                    // 411
    "InfluenceAbortShortlineAbandoned",                  // 412
    "InfluenceAbortShortlinePurchased",                  // 413
    "InfluenceAbortShortlineProtected",                  // 414
    "InfluenceAbortTrackAbandoned",                      // 415
    "InfluenceAbortOutOfGame",                           // 416
    "InfluenceAbortNoScandals",                          // 417
    "InfluenceAbortNoMoney",                             // 418
    "InfluenceAbortStrikeImmune",                        // 419
    "LayTrackTransit",                                   // 420
    "LayTrackTransitSingle",                             // 421
    "LayTrackBuild",                                     // 422
    "LayTrackTunnelRequired",                            // 423
    "LayTrackErrorDuplicate",                            // 424
    "LayTrackErrorNoRoom",                               // 425
    "LayTrackErrorTooFar",                               // 426
    "LayTrackErrorWar",                                  // 427
    "LayTrackErrorNotBorder",                            // 428
    "LayTrackErrorCantAfford",                           // 429
    "LayTrackErrorNoAccess",                             // 430
    "LayTrackErrorUnknown",                              // 431
    "LayTrackPurchaseCantAfford",                        // 432
    "LoadInitializing",                                  // 433
    "LoadCalculating",                                   // 434
    "LoadLoadingScenario",                               // 435
    "LoadBuildingMap",                                   // 436
    "LoadLoadingMap",                                    // 437
    "LoadLoadingImages",                                 // 438
    "LoadReady",                                         // 439
    "LoanPopupTerm",                                     // 440
    "LoanPopupTitle",                                    // 441
    "PauseResumeAll",                                    // 442
    "PauseResumePlayer",                                 // 443
    "MultiplayerNoGameNoIP",                             // 444
    "MultiplayerNoGameWithIP",                           // 445
    "MultiplayerNoGameLAN",                              // 446
    "MultiplayerNewerVersion",                           // 447
    "MultiplayerNewerVersionTooltip",                    // 448
    "MultiplayerOlderVersion",                           // 449
    "MultiplayerOlderVersionTooltip",                    // 450
    "MultiplayerStarted",                                // 451
    "MultiplayerStartedTooltip",                         // 452
    "MultiplayerFull",                                   // 453
    "MultiplayerFullTooltip",                            // 454
    "MultiplayerOpen",                                   // 455
    "MultiplayerSearching",                              // 456
    "ScandalInvestigationMany",                          // 457
    "ScandalInvestigationTwo",                           // 458
    "ScandalInvestigationOne",                           // 459
    "ScandalBriberyMany",                                // 460
    "ScandalBriberyTwo",                                 // 461
    "ScandalBriberyOne",                                 // 462
    "ScandalActionMany",                                 // 463
    "ScandalActionTwo",                                  // 464
    "ScandalActionOne",                                  // 465
    "ScandalPrestigeYou",                                // 466
    "ScandalPrestigeThey",                               // 467
    "ScandalHeadlineMarker",                             // 468
    "ScandalStrikeTarget",                               // 469
    "ScandalStrikeNoTarget",                             // 470
    "ScandalStrikeHeadline",                             // 471
    "ScandalFilePhoto",                                  // 472
    "PoolDragNoElectric",                                // 473
    "PoolDragNoMoney",                                   // 474
    "PoolDragObsolete",                                  // 475
    "PoolDragUnknown",                                   // 476
    "PoolDragDifferentType",                             // 477
    "TrackEditCantAfford",                               // 478
    "TrackEditCantDelectrify",                           // 479
    "TrackDetailsManagerWorking",                        // 480
    "TrackDetailsManagerNotWorking",                     // 481
    "TrackDetailsPerEngine",                             // 482
    "UpgradePopupDefaultAll",                            // 483
    "UpgradePopupDefaultFreight",                        // 484
    "UpgradePopupDefaultPassenger",                      // 485
    "UpgradePopupTitleAll",                              // 486
    "UpgradePopupTitleSlot",                             // 487
    "UpgradePopupReplacing",                             // 488
    "SlotFreightUpKey",                                  // 489
    "SlotFreightDownKey",                                // 490
    "SlotPassengerUpKey",                                // 491
    "SlotPassengerDownKey",                              // 492
    "TrackEditNoElectricDefault",                        // 493
    "PVPSuccess",                                        // 494
    "PVPWeeks",                                          // 495
    "PVPMonths",                                         // 496
    "PVPBlocked",                                        // 497
    "NamePopupEmpty",                                    // 498
    "LoadSaveAutosave",                                  // 499
    "LoadSaveVersion",                                   // 500
    "LoadSaveError_VASP_MAPFILE_FAILED_OPEN",            // 501
    "LoadSaveError_VASP_MAPFILE_WRONG_VERSION_Single",   // 502
    "LoadSaveError_VASP_MAPFILE_WRONG_VERSION_Client",   // 503
    "LoadSaveError_VASP_MAPFILE_FAILED_READ",            // 504
    "LoadSaveError_VASP_MAPFILE_TRUNCATED",              // 505
    "LoadSaveError_VASP_MAPFILE_CORRUPT",                // 506
    "LoadSaveError_VASP_MAPFILE_FAILED_WRITE",           // 507
    "LoadSaveError_VASP_CARDFILE_FAILED_OPEN",           // 508
    "LoadSaveError_VASP_CARDFILE_TRUNCATED",             // 509
    "LoadSaveError_VASP_CARDFILE_CORRUPT",               // 510
    "LoadSaveError_VASP_OUTDATED_HOST",                  // 511
    "LoadSaveError_VASP_SCENARIO_FILE_CORRUPT",          // 512
    "LoadSaveError_VASP_OUTDATED_CLIENT",                // 513
    "LoadSaveError_VASP_INVALID_PLAYER_ID",              // 514
    "LoadSaveError_VASP_INVALID_CITY_ID",                // 515
    "LoadSaveError_VASP_GAMEFILE_FAILED_OPEN",           // 516
    "LoadSaveError_VASP_GAMEFILE_WRONG_VERSION",         // 517
    "LoadSaveError_VASP_MAPFILE_BAD_PATH",               // 518
    "ScenarioF1Help",                                    // 519
    "LobbyConnect",                                      // 520
    "LobbyLoadImages",                                   // 521
    "LobbyHostCreateSession",                            // 522
    "LobbyJoinFindSession",                              // 523
    "LobbyJoinEnterSession",                             // 524
    "MBGoalComplete",                                    // 525
    "MBGoalCompleteHostWarning",                         // 526
    "MBEndGame",                                         // 527
    "MBEndGameKey",                                      // 528
    "MBContinue",                                        // 529
    nullptr,                                             // 530 reserved
    "MBOk",                                              // 531
    "MBCancel",                                          // 532
    "MBBreakAlliance",                                   // 533
    "MBYes",                                             // 534
    "MBYesKey",                                          // 535
    "MBNo",                                              // 536
    "MBNoKey",                                           // 537
    "MBResign",                                          // 538
    "MBResignKey",                                       // 539
    "MBObserve",                                         // 540
    "MBDesktop",                                         // 541
    "MBDesktopKey",                                      // 542
    "MBQuitAndGoTo",                                     // 543
    "MBEndHostWarning",                                  // 544
    "MBQuitClientWarning",                               // 545
    "MBQuitUnsavedWarning",                              // 546
    "MBQuitHostWarning",                                 // 547
    "MBClientResigned",                                  // 548
    "MBClientLost",                                      // 549
    "MBClientNoResponse",                                // 550
    "MBHostLost",                                        // 551
    "MBHostBooted",                                      // 552
    "MBAuctionTrackAbandoned",                           // 553
    "MBEnableCheatCodes",                                // 554
    "MBCheatCodesDisabled",                              // 555
    "MBJoinFailedFull",                                  // 556
    "MBJoinFailedBooted",                                // 557
    "MBJoinFailedHostLost",                              // 558
    nullptr,                                             // 559 reserved
    "MBJoinFailedUnknown",                               // 560
    "MBStopHosting",                                     // 561
    "MBSessionCreationFailed",                           // 562
    nullptr,                                             // 563 reserved
    "MBSplashNetworkConnectFailed",                      // 564
    "MBSplashHostFull",                                  // 565
    "MBSplashPatchAvailable",                            // 566
    "MBNoArcade",                                        // 567
    "MBAbandonTrack",                                    // 568
    "MBAbandonTrackLast",                                // 569
    "MBInitError",                                       // 570
    "MBNoZeltoIni",                                      // 571
    "MBNoAIIni",                                         // 572
    "MBNo24Or32Bit",                                     // 573
    "MBDoesNotSupport",                                  // 574
    "MBDoesNotSupportNT4",                               // 575
    "MBNotEnoughRAM",                                    // 576
    "MBCouldntLoadWex",                                  // 577
    "MBNoDX7",                                           // 578
    "MBCoopLevel",                                       // 579
    "MBTimerNoCaps",                                     // 580
    "MBTimerNoResolution",                               // 581
    "MBTimerCantCreate",                                 // 582
    "MBShortlineNoLongerAvailable",                      // 583
    "MBConfirmEnterBankruptcy",                          // 584
    "MBConfirmExitBankruptcy",                           // 585
    "MBLayTrackCityFull",                                // 586
    "MBLayTrackRouteTaken",                              // 587
    "MBMissingSounds",                                   // 588
    "MBTrackResultSlots",                                // 589
    "MBTrackResultAccess",                               // 590
    "MBTrackResultDuplicate",                            // 591
    "MBTrackResultEndpoint",                             // 592
    "MBTrackResultRoute",                                // 593
    "MBTrackResultBankrupt",                             // 594
    "MBTrackResultCantAfford",                           // 595
    "MBTrackResultUnknown",                              // 596
    "MBCreateGameError",                                 // 597
    "MBJoinGameError",                                   // 598
    "MBSetOptionsError",                                 // 599
    "MBBooted",                                          // 600
    "MBLostConnection",                                  // 601
    "MBSaveLoadInvalidFile",                             // 602
    "MBScenarioInvalid",                                 // 603
    "MBNoDirectPlay",                                    // 604
    "MBNoDualInstance",                                  // 605
    "MBNoTCP",                                           // 606
    "OutOfGameOutOfTrack",                               // 607
    "OutOfGameAllLost",                                  // 608
    "OutOfGameOneLeft",                                  // 609
    "OutOfGameBankrupt",                                 // 610
    "OutOfGameObserve",                                  // 611
    "OutOfGameObserveHost",                              // 612
    "OutOfGameWinner",                                   // 613
    "OutOfGameWinnerContinue",                           // 614
    "OutOfGameWinnerIsSurvivor",                         // 615
    "BankruptInvoluntary",                               // 616
    "BankruptVoluntary",                                 // 617
    "TickerPlayerLeft",                                  // 618
    "TickerPlayerReplaced",                              // 619
    "TickerOutOfSynch",                                  // 620
    "TickerTunnelLow",                                   // 621
    "TickerTunnelMedium",                                // 622
    "TickerTunnelHigh",                                  // 623
    "TickerElectrification",                             // 624
    "TickerSignalIntroduced",                            // 625
    "TickerSignalObsolete",                              // 626
    "TickerCheatSelf",                                   // 627
    "TickerCheatOther",                                  // 628
    "TickerInfResource",                                 // 629
    "TickerInfShortline",                                // 630
    "TickerInfCollapse",                                 // 631
    "TickerInfForceAuction",                             // 632
    "TickerInfStockRaidLong",                            // 633
    "TickerInfStockRaidShort",                           // 634
    "TickerInfSabotageService",                          // 635
    "TickerInfSabotageConstruction",                     // 636
    "TickerInfSabotageServiceExtend",                    // 637
    "TickerInfSabotageConstructionExtend",               // 638
    "TickerInfSafetyService",                            // 639
    "TickerInfSafetyConstruction",                       // 640
    "TickerInfSafetyServiceExtend",                      // 641
    "TickerInfSafetyConstructionExtend",                 // 642
    "TickerInfControl",                                  // 643
    "TickerInfControlExtend",                            // 644
    "TickerInfEndSabotageService",                       // 645
    "TickerInfEndSabotageConstruction",                  // 646
    "TickerInfEndSafetyService",                         // 647
    "TickerInfEndSafetyConstruction",                    // 648
    "TickerInfEndControl",                               // 649
    "TickerInfIncreaseAccess",                           // 650
    "TickerInfIncreaseAccessFlavor",                     // 651
    "TickerInfEndIncreaseAccess",                        // 652
    "TickerInfStrike",                                   // 653
    "TickerInfStrikeExtend",                             // 654
    "TickerInfPanic",                                    // 655
    "TickerInfPanicExtend",                              // 656
    "TickerInfEndStrike",                                // 657
    "TickerInfEndPanic",                                 // 658
    "TickerInfWar",                                      // 659
    "TickerInfWarExtend",                                // 660
    "TickerInfEndWar",                                   // 661
    "TickerInfTrustbust",                                // 662
    "TickerInfTrustbustExtend",                          // 663
    "TickerInfEndTrustbust",                             // 664
    "TickerInfFreeTrade",                                // 665
    "TickerInfFreeTradeExtend",                          // 666
    "TickerInfEndFreeTrade",                             // 667
    "TickerInfTariffs",                                  // 668
    "TickerInfTariffsExtend",                            // 669
    "TickerInfEndTariffs",                               // 670
    "TickerInfPullman",                                  // 671
    "TickerInfPullmanExtend",                            // 672
    "TickerInfEndPullman",                               // 673
    "TickerInfLongshore",                                // 674
    "TickerInfLongshoreExtend",                          // 675
    "TickerInfEndLongshore",                             // 676
    "TickerInfMining",                                   // 677
    "TickerInfMiningExtend",                             // 678
    "TickerInfEndMining",                                // 679
    "TickerInfFarm",                                     // 680
    "TickerInfFarmExtend",                               // 681
    "TickerInfEndFarm",                                  // 682
    "TickerInfEndGlobalStrike",                          // 683
    "TickerForeignHoldingCompany",                       // 684
    "TickerNewShortline",                                // 685
    "TickerBuildFourTile",                               // 686
    "TickerNewResource",                                 // 687
    "TickerDipWar",                                      // 688
    "TickerDipAllyAccept",                               // 689
    "TickerDipAllyOffer",                                // 690
    "TickerDipPeaceOffer",                               // 691
    "TickerDipPeaceAccept",                              // 692
    "TickerDipAllyCancel",                               // 693
    "TickerNameNew",                                     // 694
    "TickerNameChanged",                                 // 695
    "TickerOfferShort",                                  // 696
    "TickerOfferLong",                                   // 697
    "TickerAcquireShort",                                // 698
    "TickerAcquireLong",                                 // 699
    "TickerAcquireFlavor",                               // 700
    "TickerAcquireFailed",                               // 701
    "TickerAcquireRejected",                             // 702
    "TickerAcquireTrustbust",                            // 703
    "TickerNewTrack",                                    // 704
    "TickerNewTrackNoTrainsShort",                       // 705
    "TickerNewTrackNoTrainsLong",                        // 706
    "TickerLoanDue",                                     // 707
    "TickerLoanDueCantAfford",                           // 708
    "TickerLoanRepay",                                   // 709
    "TickerNewLocoGeneral",                              // 710
    "TickerNewLocoPassenger",                            // 711
    "TickerNewLocoFreight",                              // 712
    "TickerLocoObsoleteWarn",                            // 713
    "TickerLocoObsolete",                                // 714
    "TickerLocoObsoleteInService",                       // 715
    "TickerPlayerTracksMeet",                            // 716
    "TickerPlayerEmergencyLoan",                         // 717
    "TickerConstructionHalted",                          // 718
    "TickerManagerComplaint",                            // 719
    "TickerGraftCantAfford",                             // 720
    "TickerDividendsCantAfford",                         // 721
    "TickerPlayerOutOfGame",                             // 722
    "TickerBankruptcyForced",                            // 723
    "TickerBankruptcyFatal",                             // 724
    "TickerBankruptcyVoluntary",                         // 725
    "TickerExitBankruptcyVoluntary",                     // 726
    "TickerExitBankruptcyInvoluntary",                   // 727
    "TickerEmergencyLoanRefinance",                      // 728
    "TickerAwardExpired",                                // 729
    "TickerAwardExpiredFinal",                           // 730
    "ToolTipAward",                                      // 731
    "ToolTipCityBounty",                                 // 732
    "ToolTipCityAccessCount",                            // 733
    "ToolTipCityAccessNone",                             // 734
    "ToolTipCityRegionLine",                             // 735
    "ToolTipCityYourRevenue",                            // 736
    "ToolTipCityPotentialRevenue",                       // 737
    "ToolTipLogoMain",                                   // 738
    "ToolTipLogoOutOfGame",                              // 739
    "ToolTipLogoBankrupt",                               // 740
    "ToolTipLogoStrike",                                 // 741
    "ToolTipTrackMain",                                  // 742
    "ToolTipTrackCars",                                  // 743
    "ToolTipTrackConstruction",                          // 744
    "ToolTipTrackConstructionHaltedBankruptcy",          // 745
    "ToolTipTrackConstructionHaltedCash",                // 746
    "ToolTipTrackConstructionHalted",                    // 747
    "ToolTipResource",                                   // 748
    "ToolTipResourcePort",                               // 749
    "ToolTipSaveIllegalCharacter",                       // 750
    "ToolTipSaveNoName",                                 // 751
    "SpeedSlowest",                                      // 752
    "SpeedSlow",                                         // 753
    "SpeedNormal",                                       // 754
    "SpeedFast",                                         // 755
    "SpeedFastest",                                      // 756
    "SpeedLudicrous",                                    // 757
    "DifficultyVeryEasy",                                // 758
    "DifficultyVeryEasy_Abbrev",                         // 759
    "DifficultyEasy",                                    // 760
    "DifficultyEasy_Abbrev",                             // 761
    "DifficultyNormal",                                  // 762
    "DifficultyNormal_Abbrev",                           // 763
    "DifficultyHard",                                    // 764
    "DifficultyHard_Abbrev",                             // 765
    "DifficultyVeryHard",                                // 766
    "DifficultyVeryHard_Abbrev",                         // 767
    "AttacksNever",                                      // 768
    "AttacksRarely",                                     // 769
    "AttacksNormal",                                     // 770
    "CitySelectRandom",                                  // 771
    "CitySelectHost",                                    // 772
    "CitySelectChoose",                                  // 773
    "CitySelectScenario",                                // 774
    "OptionsOpen",                                       // 775
    "OptionsClosed",                                     // 776
    "OptionsNone",                                       // 777
    "OptionsAIRandom",                                   // 778
    "OptionsAISelect",                                   // 779
    "OptionsAIPrefix",                                   // 780
    "OptionsScenario",                                   // 781
    "OptionsCantStartTwoHumans",                         // 782
    "OptionsCantStartHumanNotReady",                     // 783
    "OptionsCantStartTooFewPlayers",                     // 784
    "OptionsFlagSetScenario",                            // 785
    "First",                                             // 786
    "Second",                                            // 787
    "Third",                                             // 788
    "Fourth",                                            // 789
    "Fifth",                                             // 790
    "Sixth",                                             // 791
    "Seventh",                                           // 792
    "Eighth",                                            // 793
    "Ninth",                                             // 794
    "Tenth",                                             // 795
    "ScenarioHistorical",                                // 796
    "ScenarioDiffuculty",                                // 797
    "ScenarioAttackRate",                                // 798
    "ScenarioReducedAccess",                             // 799
    "ScenarioVictoryPrestige",                           // 800
    "ScenarioVictoryNetWorth",                           // 801
    "ScenarioVictoryTimeToGoal",                         // 802
    "ScenarioEndEarlyTimeToGoal",                        // 803
    "ScenarioVictoryOrderToGoal",                        // 804
    "ScenarioEndEarlyOrderToGoal",                       // 805
    "ScenarioVictoryTieredGoals",                        // 806
    "ScenarioEndEarlyTieredGoals",                       // 807
    "ScenarioYearRange",                                 // 808
    "ScenarioBuildTrackCosts",                           // 809
    "ScenarioBuyLandCosts",                              // 810
    "ScenarioBuyTunnelCosts",                            // 811
    "ScenarioBuyLocoCosts",                              // 812
    "ScenarioMaintLocoCosts",                            // 813
    "ScenarioMajorAward",                                // 814
    "ScenarioTBMultiPlayer",                             // 815
    "ScenarioTBSinglePlayer",                            // 816
    "ScenarioTBRestrictedTo",                            // 817
    "ScenarioPrestigeHeader",                            // 818
    "ScenarioBuildingMostTrack",                         // 819
    "ScenarioROI",                                       // 820
    "ScenarioOperatingRatio",                            // 821
    "ScenarioLowCostPerCarMile",                         // 822
    "ScenarioMostFreight",                               // 823
    "ScenarioMostPassengers",                            // 824
    "ScenarioMostTotalCargo",                            // 825
    "ScenarioDividends",                                 // 826
    "ScenarioRegionalDominance",                         // 827
    "ScenarioInfluence",                                 // 828
    "ScenarioScandalsAllowed",                           // 829
    "ScenarioScandalsNotAllowed",                        // 830
    "ScenarioNoInfluence",                               // 831
    "ScenarioRandomEventsOff",                           // 832
    "ScenarioRandomEventsOn",                            // 833
    "ScenarioBankruptcyFromNewGame",                     // 834
    "ScenarioBankruptcyFatal",                           // 835
    "ScenarioBankruptcyPrestigeLoss",                    // 836
    "ScenarioBankruptcyOverride",                        // 837
    "ScenarioDetails",                                   // 838
    "ScenarioMuchLess",                                  // 839
    "ScenarioLess",                                      // 840
    "ScenarioMore",                                      // 841
    "ScenarioMuchMore",                                  // 842
    "ScenarioCantBuyShortlines",                         // 843
    "ScenarioCantSell",                                  // 844
    "ScenarioCantAbandon",                               // 845
    "MainScreenNoPolitics",                              // 846
    "MainScreenWatchTrainsZoomIn",                       // 847
    nullptr,                                             // 848 reserved
    "SetBookmark0",                                      // 849
    "SetBookmark1",                                      // 850
    "SetBookmark2",                                      // 851
    "SetBookmark3",                                      // 852
    "SetBookmark4",                                      // 853
    "SetBookmark5",                                      // 854
    "SetBookmark6",                                      // 855
    "SetBookmark7",                                      // 856
    "SetBookmark8",                                      // 857
    "SetBookmark9",                                      // 858
    "RetrieveBookmark0",                                 // 859
    "RetrieveBookmark1",                                 // 860
    "RetrieveBookmark2",                                 // 861
    "RetrieveBookmark3",                                 // 862
    "RetrieveBookmark4",                                 // 863
    "RetrieveBookmark5",                                 // 864
    "RetrieveBookmark6",                                 // 865
    "RetrieveBookmark7",                                 // 866
    "RetrieveBookmark8",                                 // 867
    "RetrieveBookmark9",                                 // 868
    "HallOfFameMP",                                      // 869
    "HallOfFameNonFatal",                                // 870
    "HallOfFameFatal",                                   // 871
    "MBHallOfFameClear",                                 // 872
};

// The reason passed with the draws of pick and pickUnused, by which a traced stream shows them. As
// both use the same text, the reason alone does not tell which of the two made a draw.
const char* const kPickReason = "Picking stringset item";

// Used to trim keys and values in loadLine. It takes space and tab only, since readLine has
// already removed the line end; a carriage return or form feed in the middle of a line stays part
// of the key or value.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The six characters that C's isspace accepts in the default locale, spelled out so that scanning
// a string set line gives the same result in every locale. Plain comparisons also cope with a
// negative char, which isspace must not be given.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Case-insensitive in ASCII only, so the match does not depend on the locale.
bool equalsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // Unsigned, so a byte above 127 compares by its own value and is not folded: only A to Z
        // move to lower case. Both sides are folded, so hqkey, HQKEY and HQKey all match the same
        // entry.
        unsigned char ca = (unsigned char)*a, cb = (unsigned char)*b;
        if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb - 'A' + 'a');
        // A string that is only the start of the other fails here as well, since its terminator
        // meets a real character: And against Andes stops at 0 against e.
        if (ca != cb) return false;
        // Both characters are equal at this point, so testing one terminator is enough to know
        // that both strings end together.
        if (!ca) return true;
    }
}

// One line of a text file without its line end (LF or CRLF), of any length. False at the end of
// the file when nothing was read. A NUL byte ends the line's text, as it would for any C reader.
bool readLine(std::FILE* file, std::string& line)
{
    line.clear();
    // An int rather than a char, so that a byte of 0xFF is not taken for EOF.
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF)
    {
        // Set for the line feed too, which is how an empty line (true, with no text) differs from
        // the end of the file (false). A file that holds one x and a line feed gives one line, not
        // two.
        any = true;
        if (c == '\n') break;
        line.push_back((char)c);
    }
    if (!any) return false;
    // One carriage return goes, and only from the very end of the line; others stay in the text. A
    // last line without a line feed is treated the same way.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Cuts the string at its first NUL, so that its length agrees with what C functions see
    // through c_str. readFromFile searches the std::string while loadLine walks the raw
    // characters, and both must find the same end.
    line.resize(std::strlen(line.c_str()));
    return true;
}

// Gives the caller an array made with new[], which StringSet::clear frees with delete[]. A null
// text becomes an empty one, so the entries below a set's count are not null, and a null from get
// can only mean a bad index.
char* copyText(const char* text)
{
    if (!text) text = "";
    const size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// The leading integer of text as sscanf's %d reads it, clamped to the int range; false when there
// are no digits.
bool scanInt(const char* text, int& value)
{
    while (isSpace(*text))
        ++text;
    bool negative = false;
    // The pointer moves past the sign in either case, but only a minus sets the flag. One sign is
    // taken: in --5 the second minus is no digit, so the scan fails.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    // value is left as it was when the scan fails, so a caller has to give it a starting value or
    // test the result.
    if (*text < '0' || *text > '9') return false;
    // The accumulator stops growing once it has passed INT_MAX + 1, so a run of digits of any
    // length cannot overflow it, while the loop still walks over the rest. The limit is one above
    // INT_MAX so that the lowest int, -2147483648, is read exactly. For 99999999999 it stops at
    // 9999999999, which the clamp turns into 2147483647.
    long long v = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (v <= (long long)INT_MAX + 1) v = v * 10 + (*text - '0');
    if (negative) v = -v;
    // The sign has been applied before the clamp, so both ends are limited: a very long negative
    // number ends at INT_MIN, a positive one at INT_MAX.
    value = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
    return true;
}

} // namespace

// ---- StringSet ----

StringSet::StringSet(const StringSet& other)
{
    // A deep copy: the new set owns its own texts. It also takes over the used marks, so
    // pickUnused on the copy goes on from where the original stood, but from then on each set
    // marks only its own entries.
    copyFrom(other);
}

StringSet& StringSet::operator=(const StringSet& other)
{
    // Without this test, assigning a set to itself would clear it before copying from it.
    if (this != &other)
    {
        // copyFrom writes into the entries without freeing what they held, so the old texts have
        // to go first. Pointers that get or pick handed out from this set become invalid here.
        clear();
        copyFrom(other);
    }
    return *this;
}

// Takes over the arrays instead of copying the texts, so it allocates nothing and cannot throw.
// Texts handed out earlier by the source remain valid and now live as long as the new set keeps
// them.
StringSet::StringSet(StringSet&& other) noexcept
    : m_count(other.m_count), m_capacity(other.m_capacity), m_texts(other.m_texts), m_used(other.m_used)
{
    // The source has to forget the arrays, or its destructor would free them a second time. It is
    // left as an ordinary empty set that can be filled again.
    other.m_count = other.m_capacity = 0;
    other.m_texts = nullptr;
    other.m_used = nullptr;
}

StringSet& StringSet::operator=(StringSet&& other) noexcept
{
    if (this != &other)
    {
        // Frees this set's own texts before the pointers to them are overwritten, or they would be
        // lost. The self test above keeps this from destroying the very arrays that are to be
        // moved.
        clear();
        m_count = other.m_count;
        m_capacity = other.m_capacity;
        m_texts = other.m_texts;
        m_used = other.m_used;
        // The same duty as in the move constructor: two sets must not hold the same arrays, since
        // each frees what it holds.
        other.m_count = other.m_capacity = 0;
        other.m_texts = nullptr;
        other.m_used = nullptr;
    }
    return *this;
}

StringSet::~StringSet()
{
    // After a move or an earlier clear the pointers are null and the count is 0, so there is
    // nothing left to free, and delete[] on null does nothing.
    clear();
}

// Expects an empty set; the copy constructor and the assignment both see to that. It reserves the
// other set's capacity and not just its count, so the copy has the same free room: a set of 7
// texts with room for 10 gives a copy that takes 3 more before it reallocates.
void StringSet::copyFrom(const StringSet& other)
{
    reserve(other.m_capacity);
    for (int i = 0; i < other.m_count; ++i)
    {
        m_texts[i] = copyText(other.m_texts[i]);
        m_used[i] = other.m_used[i];
    }
    // Raised only after the entries are filled, so that the count does not cover a place without a
    // text.
    m_count = other.m_count;
}

// Appends a private copy of the text, marked unused, so the caller may reuse or free its own
// buffer. Entries keep the order of the calls, which is what makes get(0) the text that was loaded
// first. Null is stored as an empty text.
void StringSet::add(const char* text)
{
    if (m_count == m_capacity)
    {
        // Near the top of the int range adding 5 would overflow, so the text is dropped and the
        // set stays as it is.
        if (m_capacity > INT_MAX - 5) return;
        // Room grows by a fixed 5 places, so a set filled from nothing reallocates at the 1st, 6th
        // and 11th text. Reserving the number beforehand, as readFromFile does, avoids these
        // steps.
        reserve(m_capacity + 5);
    }
    // Copied after the growth. As reserve moves only pointers, a text that already belongs to this
    // set can still be read here.
    m_texts[m_count] = copyText(text);
    m_used[m_count] = 0;
    ++m_count;
}

// The text stays the property of the set: the pointer ends with clear, with an assignment to the
// set or with its destruction. Growth through add leaves it valid, because only the array of
// pointers is replaced. Null means that the index is outside 0 to m_count - 1.
const char* StringSet::get(int index) const
{
    if (index < 0 || index >= m_count) return nullptr;
    return m_texts[index];
}

// Draws among all texts without reading or setting the used marks, so the same text can come up
// twice in a row. A set with a single text still takes a draw, so the stream moves on even when
// there is no choice to make, unless it refuses the calling thread.
const char* StringSet::pick(CRandomGenerator& stream)
{
    // Without texts the bounds would be 0 and -1, so an empty set is answered before the stream is
    // touched.
    if (m_count <= 0) return nullptr;
    // A refused draw yields 0, so the index is always in range; get() checks it all the same.
    return get(stream.Random(0, m_count - 1, kPickReason));
}

// Draws a starting place, takes the first unused text from there on, going round to the beginning
// if need be, and marks it. As long as the marks stand, no text is given out twice. With 4 texts,
// a start of 2 and texts 2 and 3 already used, the first loop finds nothing and the second returns
// text 0.
const char* StringSet::pickUnused(CRandomGenerator& stream)
{
    // The draw is taken even for an empty set, so the stream's sequence does not depend on it.
    int start = stream.Random(0, m_count - 1, kPickReason);
    // An empty set has no entries to search, so it ends here whatever start holds.
    if (m_count <= 0) return nullptr;
    // Random is virtual, so a derived stream may answer with any number. An index out of range
    // becomes 0, which makes the first loop cover the whole set and the second one none of it.
    if (start < 0 || start >= m_count) start = 0;
    for (int i = start; i < m_count; ++i)
        if (!m_used[i])
        {
            // Marked at the moment the text is handed out. The mark survives growth of the set and
            // goes along with copies and moves, but not with clear.
            m_used[i] = 1;
            return m_texts[i];
        }
    // The first loop has covered start to the end, so only the places before start are left and no
    // entry is looked at twice.
    for (int i = 0; i < start; ++i)
        if (!m_used[i])
        {
            m_used[i] = 1;
            return m_texts[i];
        }
    // Reached only when every text carries a mark, so a null result does not have to mean that the
    // set is empty. getCount tells the two cases apart.
    return nullptr;
}

// Replaces both arrays by larger ones and moves the entries over; it does not shrink the set and
// leaves the count alone. The texts themselves stay where they are, so pointers to them outlive
// the growth. m_texts and m_used run in parallel, entry by entry, which is why they are replaced
// together.
void StringSet::reserve(int n)
{
    if (n <= m_capacity) return;
    char** texts = new char*[n];
    uint8_t* used = new uint8_t[n];
    for (int i = 0; i < m_count; ++i)
    {
        texts[i] = m_texts[i];
        used[i] = m_used[i];
    }
    // Places beyond the count start as null and unused, so that the spare room holds no stray
    // pointers.
    for (int i = m_count; i < n; ++i)
    {
        texts[i] = nullptr;
        used[i] = 0;
    }
    // The old arrays go only now that their contents are in the new ones. This frees the array of
    // pointers and not the texts, which the new array now refers to. On the first growth from an
    // empty set there is nothing to free.
    delete[] m_texts;
    delete[] m_used;
    m_texts = texts;
    m_used = used;
    m_capacity = n;
}

// Frees the texts, then the arrays, and returns the set to the empty state with no capacity; the
// used marks are lost as well. The texts have to go first because the only pointers to them are in
// the array.
void StringSet::clear()
{
    for (int i = 0; i < m_count; ++i)
        delete[] m_texts[i];
    delete[] m_texts;
    delete[] m_used;
    // Resetting the fields lets a second clear, the destructor or a later reserve start from a
    // consistent empty set instead of freed memory.
    m_texts = nullptr;
    m_used = nullptr;
    m_count = 0;
    m_capacity = 0;
}

// Replaces the contents with the quoted texts on the next line of the file. The line holds a word,
// a count and that many texts in double quotes, as in Names 2 "Oak" "Elm". Returns -1 when there
// is no file or no line left and 0 otherwise, even when fewer texts were found than declared. The
// file is left at the start of the following line, so several sets can be read one after another.
int StringSet::readFromFile(std::FILE* file)
{
    std::string line;
    // Tested before clear, so a null file or one that has reached its end leaves the present texts
    // in place.
    if (!file || !readLine(file, line)) return -1;
    clear();

    // A word, then the count ("  %s %d"); the word is not kept.
    const char* p = line.c_str();
    while (isSpace(*p))
        ++p;
    // Remembers where the word starts: if p has not moved after the loop below, the line held
    // nothing but white space.
    const char* word = p;
    while (*p && !isSpace(*p))
        ++p;
    int declared = 0;
    // A line without a word, or without a number after it, counts as declaring 0 texts. The search
    // loop then does not run, the set ends up empty and no warning is logged, since 0 texts were
    // expected and 0 found.
    if (p == word || !scanInt(p, declared)) declared = 0;

    // The texts start two characters after the line's first digit, which skips the count and its
    // blank as long as the word holds no digit. Each text is searched for from there on, and the
    // line bounds the search, whatever the count claims.
    std::vector<std::string> texts;
    // In Names 2 "Oak" the digit is at 6, so the search starts at 8, right on the opening quote.
    // In Names 12 "Oak" it also starts at 8, which is now the blank after the count, and find
    // moves on to the quote at 9.
    const size_t firstDigit = line.find_first_of("0123456789");
    // A line without any digit starts at its end, so nothing is found. The minimum does the same
    // for a count that is the last character of the line, where two places further would lie
    // beyond the text.
    size_t at = firstDigit == std::string::npos ? line.size() : std::min(firstDigit + 2, line.size());
    // Stops at the declared number, so further texts on the line are ignored, and a negative count
    // takes none at all.
    while ((int)texts.size() < declared)
    {
        const size_t open = line.find('"', at);
        if (open == std::string::npos) break;
        // There is no escape for a quote inside a text: the next quote closes it. Two quotes side
        // by side give an empty text, which is kept and counts towards the declared number.
        const size_t close = line.find('"', open + 1);
        if (close == std::string::npos) break; // an unclosed text is not taken
        // The arguments are a position and a length, so this is the text without its quotes: with
        // quotes at 8 and 12 it copies the 3 characters from place 9 on.
        texts.emplace_back(line, open + 1, close - open - 1);
        // One past the closing quote, or that quote would be found again as the opening of the
        // next text.
        at = close + 1;
    }
    // The texts that were found are still stored below; the warning only tells of the difference.
    // A negative count needs its own test, because the 0 texts found for it are not fewer than the
    // count.
    if (declared < 0 || (int)texts.size() < declared)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Malformed string set line: %d texts expected, %d found", declared,
                           (int)texts.size());
    }

    // The texts are collected first and stored now, so the room depends on what was found and not
    // on what the line declared: a count of a million with two texts behind it reserves two
    // places.
    reserve((int)texts.size());
    for (const std::string& text : texts)
        add(text.c_str());
    return 0;
}

// ---- H_CStringTable ----

namespace
{
// Whether the program's table exists: at exit, objects of other files may outlive it.
bool s_theTableAlive = false;
} // namespace

// The table's own stream is created without an owner thread, so Random does not refuse any thread
// that looks up a text through it.
H_CStringTable::H_CStringTable() : m_ownStream("UI")
{
    // Only the global table sets the flag; another table object leaves it alone. The flag has a
    // constant initial value and is therefore false before any constructor runs, although it is
    // defined further down than theStringTable, so its initialisation cannot undo this line.
    if (this == &theStringTable) s_theTableAlive = true;
    // Set before the first seeding, so that Seed and the later draws take the stream's lock and
    // lookups on several threads can share it.
    m_ownStream.setShared(true);
    // A fixed seed, so the table's own picks follow the same sequence in every run. From state 1
    // the first draw makes the state 22707278, whose bits 8 to 23 are 23164; with three texts,
    // 23164 * 3 >> 16 is 1, so the second text is picked.
    m_ownStream.Seed(1);
}

H_CStringTable::~H_CStringTable()
{
    // A destructor's body runs before the members are destroyed, so ReleaseStringTableStream stops
    // reaching into the table while m_stream still exists.
    if (this == &theStringTable) s_theTableAlive = false;
}

// Lets the owner of a stream withdraw it without knowing whether the table still exists, which
// matters for objects that are destroyed during program exit. Before the table is constructed and
// after it is destroyed the call does nothing; otherwise it passes the stream to
// ReleaseRandomStream.
void ReleaseStringTableStream(CRandomGenerator* stream)
{
    if (s_theTableAlive) theStringTable.ReleaseRandomStream(stream);
}

// Makes GetString draw from the given stream; null returns it to the table's own. The table keeps
// the bare pointer and does not own the stream, so the stream must be released or replaced here
// before it is destroyed.
void H_CStringTable::SetRandomStream(CRandomGenerator* stream)
{
    m_stream.store(stream);
}

// The counterpart of SetRandomStream for a stream that is about to go away. Afterwards GetString
// draws from the table's own stream, unless a different one had been installed.
void H_CStringTable::ReleaseRandomStream(CRandomGenerator* stream)
{
    // Clears the pointer only if it still names this stream: after setting A and then B, releasing
    // A leaves B in place. Comparing and clearing in one atomic step leaves no gap in which a
    // newly installed stream could be wiped out. On a mismatch the exchange writes the current
    // pointer into the parameter, which is only a local copy.
    m_stream.compare_exchange_strong(stream, nullptr);
}

CRandomGenerator& H_CStringTable::GetRandomStream()
{
    // One load, so the test and the result use the same pointer even when another thread changes
    // it. The caller goes on using the reference after this returns, so a stream must outlive the
    // lookups already under way when it is released.
    CRandomGenerator* stream = m_stream.load();
    return stream ? *stream : m_ownStream;
}

// The id is the place of the name in s_keyNames. The names are compared in turn, ignoring case,
// and the first match wins. An empty key matches no name and gives -1, as null and unknown names
// do. loadLine makes one such pass for each line that holds an equals sign.
int H_CStringTable::FindStringId(const char* key) const
{
    if (!key) return -1;
    // Reserved ids hold null and must be passed over before the compare, since equalsIgnoringCase
    // reads through both pointers. No key leads to them, so a file cannot give them a text.
    for (int id = 0; id < SID_COUNT; ++id)
        if (s_keyNames[id] && equalsIgnoringCase(s_keyNames[id], key)) return id;
    return -1;
}

// Null covers two cases, an id out of range and a reserved one, and both lookups treat them alike.
// The names are string literals, so the pointer stays valid for the whole run and must not be
// freed.
const char* H_CStringTable::GetKeyName(int id) const
{
    if (id < 0 || id >= SID_COUNT) return nullptr;
    return s_keyNames[id];
}

// Answers with a random text of the id's set, with the key name when no text was loaded, and with
// kUnknownString when the id is not valid, so the result is not null. Two calls with the same id
// can return different texts; a caller that needs the same wording twice has to keep the first
// result.
const char* H_CStringTable::GetString(int id)
{
    const char* key = GetKeyName(id);
    // Has to come before m_sets is indexed, because the range check on which that index depends is
    // the one inside GetKeyName.
    if (!key) return kUnknownString;
    StringSet& set = m_sets[id];
    // Answered before the stream is fetched, so a key without a text takes no draw and does not
    // shift the later picks.
    if (set.getCount() == 0) return key;
    const char* text = set.pick(GetRandomStream());
    return text ? text : key;
}

// Returns the text that was loaded first for the key and leaves the random stream alone. Repeated
// calls give the same text until the set is cleared, and they do not change what GetString will
// pick next. The fallbacks are those of GetString.
const char* H_CStringTable::GetFirstString(int id)
{
    const char* key = GetKeyName(id);
    if (!key) return kUnknownString;
    // get(0) is null for an empty set, so the fallback below needs no separate test of the count.
    const char* text = m_sets[id].get(0);
    return text ? text : key;
}

// Takes one line apart in place by writing terminators into the buffer, so the line must be
// writable and is spoiled afterwards. A key that appears on several lines collects their texts in
// one set: Cargo = Freight and Cargo = Goods give id 7 two alternatives, with Freight as its first
// string. A line that cannot be used is skipped with a warning and loading goes on.
void H_CStringTable::loadLine(char* line, int lineNumber, const char* path)
{
    // Empty lines and comments are passed over silently. The slashes count only in the first two
    // columns, so an indented comment is handled like any other line. Reading line[1] is in bounds
    // once line[0] is a slash: at worst it is the terminator.
    if (!line[0] || (line[0] == '/' && line[1] == '/')) return;
    // The first equals sign divides the line, so the value may contain more of them: MBOk = a = b
    // gives the key MBOk and the value a = b.
    char* equals = std::strchr(line, '=');
    if (!equals)
    {
        // Logged while the buffer is still uncut, so the message shows the whole line. A line that
        // holds nothing but blanks ends up here too.
        if (theLogger) theLogger->log(LOG_WARNING, "Invalid line (%d) in %s: %s", lineNumber, path, line);
        return;
    }
    *equals = 0;
    // The equals sign has just been overwritten with a terminator, so the skip ends there at the
    // latest, even when nothing but blanks stands before it.
    char* key = line;
    while (isBlank(*key))
        ++key;
    // Walks back from the equals sign over the blanks behind the key. The bound at key stops it
    // when there is no key at all; the key is then an empty string, which is reported below as an
    // unknown string type.
    char* keyEnd = equals;
    while (keyEnd > key && isBlank(keyEnd[-1]))
        --keyEnd;
    *keyEnd = 0;
    // The terminator that ended the key lies at equals or before it, so it cannot touch the value.
    // Only the blanks in front of the value are dropped; those at the end of the line remain part
    // of the text.
    char* value = equals + 1;
    while (isBlank(*value))
        ++value;

    // The key is looked up before the value is examined, so a line with an unknown key is reported
    // for that alone, even if its value is empty too.
    const int id = FindStringId(key);
    if (id < 0)
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Unknown string type %s on line %d of %s", key, lineNumber, path);
        return;
    }
    // Runs after the split and the trimming, so what it leaves behind is neither divided at an
    // equals sign nor trimmed again. The test for an empty value follows it and therefore judges
    // the finished text.
    UnescapeString(value);
    // An empty value adds nothing: the key keeps the texts it already has, or goes on answering
    // with its own name. Stored, it would be one of the alternatives that GetString can pick, and
    // the lookup would now and then show nothing.
    if (!value[0])
    {
        if (theLogger) theLogger->log(LOG_WARNING, "Empty string on line %d of %s", lineNumber, path);
        return;
    }
    // value points into the line buffer, which the next readLine fills again; add makes the copy
    // that lasts.
    m_sets[id].add(value);
}

// Feeds the file line by line to loadLine. Nothing is cleared first, so a second call adds its
// texts to those of the first, and a reload needs Clear before it. Lines read before an error stay
// loaded. A failure is told through the message box and the log; the result is true either way.
bool H_CStringTable::LoadStringTable(const char* path)
{
    // path is printed with %s in the log messages, where null is not allowed.
    if (!path) path = "";
    // Binary mode delivers the bytes unchanged on every platform, and readLine takes care of both
    // kinds of line end itself. The resolved path is a temporary that lives until fopen has
    // returned.
    std::FILE* file = std::fopen(platform::resolvePath(path).c_str(), "rb");
    bool failed = file == nullptr;
    if (file)
    {
        std::string line;
        // Counts from 1 and includes comments, empty lines and rejected lines, so the number in a
        // warning is the one a text editor shows. The same string is used for each line, and
        // loadLine may write into it because readLine starts by clearing it.
        for (int lineNumber = 1; readLine(file, line); ++lineNumber)
            loadLine(line.data(), lineNumber, path);
        // readLine returns false at the end of the file and after a read error alike, so the
        // stream's error flag has to tell them apart. It must be asked before fclose, after which
        // the stream may no longer be used.
        failed = std::ferror(file) != 0;
        std::fclose(file);
    }
    if (failed)
    {
        // Covers a file that could not be opened and one that failed while being read. The box
        // appears even when there is no logger, but only the log line names the file.
        platform::showMessageBox("Initialization Error", "Error reading string table",
                                 platform::kMessageBoxError);
        if (theLogger) theLogger->log(LOG_ERROR, "Error reading string file %s", path);
    }
    return true;
}

// Empties the sets and leaves the random streams as they are, both the installed one and the
// table's own with its state. Until something is loaded again, the lookups answer with key names.
// Pointers returned earlier to loaded texts become invalid; key names and kUnknownString remain
// valid.
void H_CStringTable::Clear()
{
    for (StringSet& set : m_sets)
        set.clear();
}

// Lets a caller write the words and values inline in braces. The array behind the list lives until
// the caller's full expression ends, so the pointer handed on is good for the length of the call.
std::string FillPlaceholders(const char* text, std::initializer_list<TextPlaceholder> placeholders)
{
    return FillPlaceholders(text, placeholders.begin(), placeholders.size());
}

// Copies the text and replaces whole words made of capitals, digits and underscores that begin
// with a capital. CITY is replaced in "to CITY: 5", but not in CITY_NAME, which is a word of its
// own. An inserted value is not searched again, so a value that happens to contain another
// placeholder's word stays as it is. Words without a match are copied unchanged, and a null text
// gives an empty string.
std::string FillPlaceholders(const char* text, const TextPlaceholder* placeholders, size_t count)
{
    std::string out;
    if (!text) return out;
    // Lower-case letters are not word characters, so they end a word and may also stand right
    // before one: with CITY given as Boston, CITYs becomes Bostons. It also means that the capital
    // of an ordinary word such as Train is looked up as the one-letter word T.
    auto isWordChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    // The loop has no step of its own: a word moves i to its end, and any other character moves it
    // by one.
    for (size_t i = 0; text[i];)
    {
        // Looking at the previous character keeps a word from starting in the middle of another.
        // In 2CITY the 2 cannot begin a word, and C, I, T and Y each follow a word character, so
        // the whole is copied character by character and CITY is not replaced.
        if (text[i] >= 'A' && text[i] <= 'Z' && (i == 0 || !isWordChar(text[i - 1])))
        {
            // The capital at i is itself a word character, so end moves at least one place and the
            // outer loop makes progress.
            size_t end = i;
            while (text[end] && isWordChar(text[end]))
                ++end;
            std::string word(text + i, end - i);
            const TextPlaceholder* hit = nullptr;
            // Runs through the whole list without stopping at a match, so if the same word is
            // given twice the later value counts. The comparison covers the complete word and is
            // exact.
            for (size_t k = 0; k < count; ++k)
                if (word == placeholders[k].word) hit = &placeholders[k];
            out += hit ? hit->value : word;
            i = end;
            continue;
        }
        // Everything outside such words passes through byte by byte, so punctuation, blanks,
        // lower-case letters and bytes above 127 arrive unchanged.
        out += text[i++];
    }
    return out;
}
