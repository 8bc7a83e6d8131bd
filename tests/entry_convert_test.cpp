/*
 * Arranges one entry's indices and palette into separate buffers and also in place, and wants both
 * ways to agree with each other and with the texture that was encoded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "container/entry_convert.h"
#include "support/container_builder.h"
#include "support/texture_encode.h"

namespace rezirod::test {
namespace {

TEST(ArrangeEntryApart, GivesWhatArrangingInPlaceGivesAndKeepsTheChunk) {
    const Texture texture = RandomTexture(21);
    const Bytes chunk = ChunkBuilder().AddTexture(texture).Build();
    const EntryPlace place = PlaceEntry(0, ReadLe32(chunk.data() + EntryWordAt(0)));
    std::vector<std::uint8_t> rows(kIndexBlockSize);
    std::array<std::uint8_t, kPaletteSize> palette{};
    ArrangeEntryApart(chunk, place, RowIndices(rows.data(), kIndexBlockSize), Palette(palette));
    EXPECT_EQ(rows, texture.indices);
    EXPECT_EQ(palette, texture.palette);
    // Building the chunk again from the same texture gives a fresh copy to compare with, which
    // shows that the source bytes were left alone.
    EXPECT_EQ(chunk, ChunkBuilder().AddTexture(texture).Build());

    std::array<std::uint8_t, kPaletteSize> paletteAlone{};
    ArrangePaletteApart(chunk, place, Palette(paletteAlone));
    EXPECT_EQ(paletteAlone, texture.palette);

    // ArrangeEntry changes the bytes it is given, so it gets a copy, and its results are read from
    // inside that copy.
    Bytes inPlace = chunk;
    ArrangeEntry(inPlace, place);
    const ConstIndexBlock arranged = ArrangedIndices(inPlace, place);
    EXPECT_TRUE(std::equal(arranged.begin(), arranged.end(), rows.begin()));
    const ConstPalette arrangedPalette = ArrangedPalette(inPlace, place);
    EXPECT_TRUE(std::equal(arrangedPalette.begin(), arrangedPalette.end(), palette.begin()));
}

}  // namespace
}  // namespace rezirod::test
