#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout.h"
#include "ui/view.h"

namespace orvel::ui::testing {

// A view that behaves like a text of the given ideal width along a row: it takes what it is
// offered up to `ideal`, down to nothing, and `ideal` when asked for its ideal size.
inline View textLike(double ideal, double height = 10) {
    return color(Color::white()).frame(FlexibleFrame{.idealWidth = ideal, .maxWidth = ideal, .minHeight = height, .maxHeight = height});
}

inline View fixedBox(double width, double height) { return color(Color::white()).frame(width, height); }

// Frames of the children of the node with the identifier.
inline std::vector<Rect> childFrames(const LaidOutTree& tree, std::string_view identifier) {
    std::vector<Rect> frames;
    if (auto node = findNode(tree, identifier)) {
        for (int child : tree.nodes[static_cast<std::size_t>(*node)].children) {
            frames.push_back(tree.nodes[static_cast<std::size_t>(child)].frame);
        }
    }
    return frames;
}

// The tree's one text node (a failure when it holds none or several).
inline const LaidOutNode& onlyText(const LaidOutTree& tree) {
    std::vector<int> texts = nodesOfKind(tree, NodeKind::text);
    EXPECT_EQ(texts.size(), 1u);
    return tree.nodes.at(static_cast<std::size_t>(texts.at(0)));
}

inline Rect frameOf(const LaidOutTree& tree, std::string_view identifier) {
    auto node = findNode(tree, identifier);
    return node ? tree.nodes[static_cast<std::size_t>(*node)].frame : Rect{-1, -1, -1, -1};
}

inline std::shared_ptr<ImagePixels> solidImage(int width, int height, std::uint8_t red, std::uint8_t green,
                                               std::uint8_t blue) {
    auto image = std::make_shared<ImagePixels>();
    image->width = width;
    image->height = height;
    image->stride = static_cast<std::size_t>(width) * 4;
    image->pixels.resize(image->stride * static_cast<std::size_t>(height));
    for (std::size_t offset = 0; offset < image->pixels.size(); offset += 4) {
        image->pixels[offset] = red;
        image->pixels[offset + 1] = green;
        image->pixels[offset + 2] = blue;
        image->pixels[offset + 3] = 255;
    }
    return image;
}

}  // namespace orvel::ui::testing
