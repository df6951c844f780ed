import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;

import org.apache.jena.graph.Graph;
import org.apache.jena.graph.Node;
import org.apache.jena.graph.NodeFactory;
import org.apache.jena.graph.Triple;

// Adds triples to a project's knowledge base:
//   java -jar AddToRepository.jar STORE [SUBJECT PREDICATE OBJECT]...
// or, for samples that changed place in the repository, forgets every triple of the subjects of
// their earlier places and adds those of their places now, in one write:
//   java -jar AddToRepository.jar STORE --forget SUBJECT... [--add [SUBJECT PREDICATE OBJECT]...]
// Subjects and predicates are IRIs, objects plain literals. Exit status 0 when every triple is
// stored, 1 when the store could not be written, 2 for wrong arguments.
public final class AddToRepository {
    // Filing and the rebuild may start several runs close together; each must find its turn.
    static final long STORE_WAIT_MS = 120_000;

    private AddToRepository() {}

    private static void usage() {
        System.err.println("usage: java -jar AddToRepository.jar STORE [SUBJECT PREDICATE OBJECT]...\n"
                + "       java -jar AddToRepository.jar STORE --forget SUBJECT... "
                + "[--add [SUBJECT PREDICATE OBJECT]...]");
        System.exit(2);
    }

    public static void main(String[] args) {
        if (args.length < 1)
            usage();
        List<String> forget = List.of();
        int triples = 1;
        if (args.length > 1 && args[1].equals("--forget")) {
            int add = Arrays.asList(args).indexOf("--add");
            if (add < 0)
                add = args.length;
            forget = Arrays.asList(args).subList(2, add);
            triples = Math.min(add + 1, args.length);
        }
        if ((args.length - triples) % 3 != 0)
            usage();
        final Path store = Paths.get(args[0]);
        final List<String> forgotten = forget;
        final int first = triples;
        try {
            KnowledgeStore.use(store, STORE_WAIT_MS, dataset -> dataset.executeWrite(() -> {
                Graph graph = dataset.asDatasetGraph().getDefaultGraph();
                for (String subject : forgotten)
                    graph.remove(NodeFactory.createURI(subject), Node.ANY, Node.ANY);
                for (int i = first; i + 2 < args.length; i += 3)
                    graph.add(Triple.create(NodeFactory.createURI(args[i]),
                            NodeFactory.createURI(args[i + 1]),
                            NodeFactory.createLiteral(args[i + 2])));
            }));
        } catch (Exception | Error e) {
            System.err.println("AddToRepository: " + store + ": " + e);
            System.exit(1);
        }
        System.exit(0);
    }
}
